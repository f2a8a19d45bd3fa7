#pragma once

#include <nlohmann/json.hpp>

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
    // Members this version does not know, kept as stored (as for the other records below).
    nlohmann::json otherMembers = nlohmann::json::object();
};

// A known box: its address (the key, compared as exact text), its name, and the last probe
// result and active mark that the options popup writes on it.
struct BoxEntry {
    std::string ip;
    std::string name;
    std::optional<bool> isInRange;
    std::optional<bool> isActive;
    nlohmann::json otherMembers = nlohmann::json::object();
};

// What the user has seen of one operator promo.
struct PromoEntry {
    std::optional<bool> seen;
    std::optional<int> seenCount;
    nlohmann::json otherMembers = nlohmann::json::object();
};

inline constexpr const char* noBoxAddress = "000.000.000.000";

// The one record that survives between runs, stored as the document "data.js".
struct SaveData {
    InstructionSeen instructionSeen;
    bool soundIsOn = true;
    std::vector<BoxEntry> stbList;
    std::string stbActive = noBoxAddress;
    std::map<std::string, PromoEntry> ads;
    // Top-level members of the stored document that this version does not know; written back
    // as they were, so that a newer version's state survives a run of this one.
    nlohmann::json otherFields = nlohmann::json::object();
};

// The document form: one JSON object keyed by the field names; absent optional members are
// left out.
nlohmann::json toJson(const SaveData& data);
// The record from a document. Anything that is not a JSON object gives the defaults; a field
// of the wrong type takes its default, a box entry without a text `ip` or a promo entry that
// is not a record is left out, and a missing instruction member stays absent. Members that
// this version does not know, at the top and inside the records, are kept as they are.
SaveData saveDataFromJson(const nlohmann::json& document);

}
