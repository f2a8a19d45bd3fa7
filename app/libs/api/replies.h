#pragma once

// Reading the bodies that the box and the content server send into the app's records. Each
// gives nothing when the body is not the JSON value it should be; elements of a list that lack
// what the app needs are left out. None throws, whatever the body.

#include "app/libs/api/records.h"
#include "engine/net/Http.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kalvo::replies {

// What each reply can reasonably be. A body beyond its bound is not read (engine::HttpRequest's
// maxBodyBytes), and lists keep no more entries than these, so that what a reply takes in
// memory stays within a small multiple of its body.
inline constexpr size_t maxStateBytes = 16u << 10;       // the state and volume replies
inline constexpr size_t maxChannelListBytes = 4u << 20;  // the channel list
inline constexpr size_t maxProgrammeDayBytes = 4u << 20; // one channel's day
inline constexpr size_t maxListBytes = 2u << 20;         // reminders, recordings, the box's apps
inline constexpr size_t maxDocumentBytes = 2u << 20;     // the apps and promo documents
inline constexpr size_t maxChannels = 10000;
inline constexpr size_t maxProgrammes = 5000; // of one channel's day
inline constexpr size_t maxListEntries = 10000; // of a list, or of a document in all

// `request` with its body bounded to `maxBodyBytes` (0: the body is not wanted).
inline engine::HttpRequest bounded(engine::HttpRequest request, size_t maxBodyBytes)
{
    request.maxBodyBytes = maxBodyBytes;
    return request;
}

// GET /Main/State/get: any JSON value gives a status (its `standby` when it is an object).
std::optional<StbStatus> stbStatus(std::string_view body);
// The address probe: the body contains "standby" and is JSON.
bool probeAnswers(std::string_view body);
// GET /RemoteControl/Volume/get: an object with a whole `volume` (0 to 100) and a flag `muted`.
std::optional<VolumeState> volume(std::string_view body);
// GET /EPG/Reminders/getList: an array of reminders. A body containing "Error" is a failure.
std::optional<std::vector<Reminder>> reminders(std::string_view body);
// GET /EPG/Timers/getList: an array of timers. A body containing "Error" is a failure.
std::optional<std::vector<Timer>> timers(std::string_view body);
// GET /Live/Channels/getList: an array of channels; entries without a text `id` are left out.
std::optional<std::vector<Channel>> channels(std::string_view body);
// GET /EPG/Programs/getRange: an array of programmes; entries without whole `startTime` and
// `endTime` are left out. Every programme comes with `exist` false.
std::optional<ProgrammeList> programmes(std::string_view body);
// A programme of that reply while it is read: its texts are views, valid only during the call
// that hands it over.
struct ProgrammeView {
    int64_t startTime = 0;
    int64_t endTime = 0;
    std::optional<std::string_view> name;
    std::optional<std::string_view> description;
    std::optional<std::string_view> subcategory;
    std::optional<std::string_view> episodeNum;
};
// The programmes that programmes() keeps, in order, handed to `each` one by one without being
// copied; false (after handing over what came before the fault) when programmes() gives nothing.
bool eachProgramme(std::string_view body, const std::function<void(const ProgrammeView&)>& each);
// The apps document: a JSON object (its members as far as they have the right types).
std::optional<AppsData> appsDocument(std::string_view body);
// GET /Applications/State/get: the `id` texts of the box's app records, in order.
std::optional<std::vector<std::string>> boxApps(std::string_view body);
// The promo document: a JSON object; records that lack a text `id` are left out.
std::optional<PromoDocument> promoDocument(std::string_view body);

}
