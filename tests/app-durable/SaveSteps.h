#pragma once

// The changes of a burst of saves, shared by the saving program and the test that kills it:
// change k (from 1) is a function of k and the state before it, so the test can tell the
// state after any number of completed saves.

#include "app/libs/api/SaveData.h"

#include <string>

namespace durable {

inline void applyChange(kalvo::SaveData& data, long k)
{
    auto& boxes = data.stbList;
    const std::string address = "10.7." + std::to_string(k / 250 % 250) + "." + std::to_string(k % 250);
    switch (k % 5) {
    case 0: // the sound switch
        data.soundIsOn = !data.soundIsOn;
        return;
    case 1: // a box added through the address popup
    case 3:
        if (boxes.size() < 12) {
            boxes.push_back({ .ip = address, .name = address });
            return;
        }
        [[fallthrough]];
    case 2: // one deleted
        if (!boxes.empty()) {
            const auto gone = boxes.begin() + static_cast<long>(static_cast<size_t>(k) % boxes.size());
            if (data.stbActive == gone->ip)
                data.stbActive = kalvo::noBoxAddress;
            boxes.erase(gone);
        }
        return;
    default: // one renamed and made the active one
        if (!boxes.empty()) {
            kalvo::BoxEntry& box = boxes[static_cast<size_t>(k) % boxes.size()];
            box.name = "Pokój " + std::to_string(k);
            for (auto& other : boxes)
                other.isActive = &other == &box;
            data.stbActive = box.ip;
        }
        return;
    }
}

}
