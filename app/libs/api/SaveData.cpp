/*
 * Turns the saved state into a JSON document and back. Reading is lenient: each field is checked
 * by itself, so one bad value costs that value or its entry and not the whole record. Members with
 * unknown names are set aside on reading and form the base that toJson writes the known ones over,
 * which is how they survive a round trip.
 */
#include "app/libs/api/SaveData.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

namespace kalvo {

using nlohmann::json;

namespace {

// Writes nothing for an absent value, so absent stays distinct from false or 0 in the document.
template<class T>
void putOptional(json& object, const char* key, const std::optional<T>& value)
{
    if (value)
        object[key] = *value;
}

std::optional<bool> readFlag(const json& object, const char* key)
{
    auto it = object.find(key);
    if (it == object.end() || !it->is_boolean())
        return std::nullopt;
    return it->get<bool>();
}

std::optional<std::string> readText(const json& object, const char* key)
{
    auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return it->get<std::string>();
}

// Takes a number of either JSON form if its value is whole and fits an int: 3 and 3.0 give 3,
// while 3.5 and 1e10 give nothing. The range is checked before the cast, because casting a double
// outside int's range is undefined.
std::optional<int> readWholeNumber(const json& object, const char* key)
{
    auto it = object.find(key);
    if (it == object.end() || !it->is_number())
        return std::nullopt;
    const double number = it->get<double>();
    if (!std::isfinite(number) || number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max() || number != std::floor(number))
        return std::nullopt;
    return static_cast<int>(number);
}

using InstructionMember = std::optional<bool> InstructionSeen::*;
// Drives both reading and writing, so an instruction member has one name for both. A new one
// belongs here and in knownInstructionMembers.
constexpr std::array<std::pair<const char*, InstructionMember>, 5> instructionMembers { {
    { "remote", &InstructionSeen::remote },
    { "epg", &InstructionSeen::epg },
    { "list", &InstructionSeen::list },
    { "grid", &InstructionSeen::grid },
    { "options", &InstructionSeen::options },
} };

// These lists must name every member that toJson writes. An optional member missing here would
// also be kept as unknown, and its old value would come back in the document after the member was
// cleared.
constexpr std::array<const char*, 5> knownFields { "instructionSeen", "soundIsOn", "stbList", "stbActive", "ads" };
constexpr std::array<const char*, 5> knownInstructionMembers { "remote", "epg", "list", "grid", "options" };
constexpr std::array<const char*, 4> knownBoxMembers { "ip", "name", "isInRange", "isActive" };
constexpr std::array<const char*, 2> knownPromoMembers { "seen", "seenCount" };

// The members of `object` whose names are not among `known`.
template<size_t count>
json unknownMembers(const json& object, const std::array<const char*, count>& known)
{
    json others = json::object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (std::find_if(known.begin(), known.end(), [&](const char* name) { return it.key() == name; }) == known.end())
            others[it.key()] = it.value();
    }
    return others;
}

// A record's stored form: what this version does not know, with its own members over it.
json startFrom(const json& otherMembers)
{
    // Returns a copy, so writing never alters the record. Anything but an object is replaced by an
    // empty one, since the callers go on to set members by name.
    return otherMembers.is_object() ? otherMembers : json::object();
}

}

json toJson(const SaveData& data)
{
    json document = startFrom(data.otherFields);

    json seen = startFrom(data.instructionSeen.otherMembers);
    for (auto& [key, member] : instructionMembers)
        putOptional(seen, key, data.instructionSeen.*member);
    document["instructionSeen"] = std::move(seen);

    document["soundIsOn"] = data.soundIsOn;

    // Starts as an explicit array so that an empty box list is stored as [] and not as null.
    json list = json::array();
    for (auto& box : data.stbList) {
        json entry = startFrom(box.otherMembers);
        entry["ip"] = box.ip;
        entry["name"] = box.name;
        putOptional(entry, "isInRange", box.isInRange);
        putOptional(entry, "isActive", box.isActive);
        list.push_back(std::move(entry));
    }
    document["stbList"] = std::move(list);

    document["stbActive"] = data.stbActive;

    json ads = json::object();
    for (auto& [id, promo] : data.ads) {
        json entry = startFrom(promo.otherMembers);
        putOptional(entry, "seen", promo.seen);
        putOptional(entry, "seenCount", promo.seenCount);
        ads[id] = std::move(entry);
    }
    document["ads"] = std::move(ads);
    return document;
}

SaveData saveDataFromJson(const json& document)
{
    SaveData data;
    // The fresh record already holds the defaults, so returning early, or skipping a field below,
    // leaves them in place.
    if (!document.is_object())
        return data;

    if (auto it = document.find("instructionSeen"); it != document.end() && it->is_object()) {
        // A present record is taken as stored: a member it lacks stays absent; one of the
        // wrong type counts as not seen.
        for (auto& [key, member] : instructionMembers) {
            // For example, a stored {"remote": true, "epg": 1} gives remote true, epg false and
            // the other three absent. Without any stored record all five stay false.
            if (it->contains(key))
                data.instructionSeen.*member = readFlag(*it, key).value_or(false);
            else
                data.instructionSeen.*member = std::nullopt;
        }
        data.instructionSeen.otherMembers = unknownMembers(*it, knownInstructionMembers);
    }

    data.soundIsOn = readFlag(document, "soundIsOn").value_or(data.soundIsOn);

    if (auto it = document.find("stbList"); it != document.end() && it->is_array()) {
        for (auto& entry : *it) {
            if (!entry.is_object())
                continue;
            auto ip = readText(entry, "ip");
            if (!ip)
                continue;
            BoxEntry box;
            box.ip = *ip;
            // A box without a text name goes by its address. Entries keep their stored order, and
            // two with the same address both stay.
            box.name = readText(entry, "name").value_or(*ip);
            box.isInRange = readFlag(entry, "isInRange");
            box.isActive = readFlag(entry, "isActive");
            box.otherMembers = unknownMembers(entry, knownBoxMembers);
            data.stbList.push_back(std::move(box));
        }
    }

    data.stbActive = readText(document, "stbActive").value_or(data.stbActive);

    if (auto it = document.find("ads"); it != document.end() && it->is_object()) {
        for (auto ad = it->begin(); ad != it->end(); ++ad) {
            if (!ad.value().is_object())
                continue;
            // The values follow PromoEntry's field order: seen, seenCount, otherMembers. A promo
            // whose seenCount is 2.5 is kept, with the count absent.
            data.ads[ad.key()] = PromoEntry { readFlag(ad.value(), "seen"), readWholeNumber(ad.value(), "seenCount"), unknownMembers(ad.value(), knownPromoMembers) };
        }
    }

    // Only names decide what goes here: a known field of the wrong type is not kept, and the next
    // save writes its default instead.
    data.otherFields = unknownMembers(document, knownFields);
    return data;
}

}
