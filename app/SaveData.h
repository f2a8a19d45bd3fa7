#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kalvo {

// Which first-use instruction overlays were shown. A member can be absent: a stored document
// that lacks one keeps lacking it (the overlay asks for false, so it never shows).
struct InstructionSeen {
    std::optional<bool> remote = false;
    std::optional<bool> epg = false;
    std::optional<bool> list = false;
    std::optional<bool> grid = false;
    std::optional<bool> options = false;
};

// A known box: its address (the key, compared as exact text), its name, and the last probe
// result and active mark that the options popup writes on it.
struct BoxEntry {
    std::string ip;
    std::string name;
    std::optional<bool> isInRange;
    std::optional<bool> isActive;
};

// What the user has seen of one operator promo.
struct PromoEntry {
    std::optional<bool> seen;
    std::optional<int> seenCount;
};

inline constexpr const char* noBoxAddress = "000.000.000.000";

// The one record that survives between runs, stored as the document "data.js".
struct SaveData {
    InstructionSeen instructionSeen;
    bool soundIsOn = true;
    std::vector<BoxEntry> stbList;
    std::string stbActive = noBoxAddress;
    std::map<std::string, PromoEntry> ads;
};

}
