#pragma once

// The typed records of the Box link: what the box and the operator's content server send, as
// the app keeps them. Replies are read into these at the boundary (replies.h); screens read
// them in place from the `Api` that owns them.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace kalvo {

// A channel of the box's channel list, in the order of the box's reply.
struct Channel {
    std::string id;   // key of box requests, of the programme store and of the logo file
    std::string zap;  // the channel's number on the box, as its decimal digits
    std::string name; // shown
};

// One programme of a channel's day, in the order of the box's reply (by start time).
struct Programme {
    int64_t startTime = 0; // Unix seconds
    int64_t endTime = 0;   // Unix seconds
    std::optional<std::string> name;
    std::optional<std::string> description;
    std::optional<std::string> subcategory;
    std::optional<std::string> episodeNum; // dot-separated numbers, as "1.12"
    bool exist = false; // set by the guide screens while they show the programme
};

using ProgrammeList = std::vector<Programme>;
// The programmes of one day: channel id -> that channel's list.
using DayBucket = std::unordered_map<std::string, ProgrammeList>;
// Day number (0 today, -1 yesterday) -> the day's bucket.
using ProgrammeStore = std::map<int, DayBucket>;

// A day for which the box has programme data.
struct AvailableDay {
    std::string lable; // "dzisiaj" for today, else the date as "16-01-2015"
    int whatDay = 0;
};

// The box's state reply: `standby` as the box gave it (absent or not a flag: nothing).
struct StbStatus {
    std::optional<bool> standby;
};

// The box's volume reply.
struct VolumeState {
    int volume = 0; // 0 to 100
    bool muted = false;
};

// An entry of the box's reminder list.
struct Reminder {
    std::string id;      // as the box wrote it (a number becomes its digits)
    std::string name;    // the programme's title
    int64_t endTime = 0; // Unix milliseconds: the reminded programme's start
};

// An entry of the box's recording (timer) list.
struct Timer {
    std::string id;
    std::string name;      // `name` of the entry's `config`: the programme's title
    int64_t startTime = 0; // Unix milliseconds
};

// A category of the apps document.
struct AppCategory {
    std::string id;   // key in `categoriesSets`
    std::string name; // shown by the category picker
    std::optional<bool> isActive; // only an explicit false hides the category
};

// An app of the apps document.
struct AppRecord {
    std::string Id;   // the app's id on the box
    std::string Name; // shown when the tile picture cannot be had
    // In the document: false for an app that is not offered. After the merge: true for every
    // app that the box reports. May be absent.
    std::optional<bool> isActive;
    std::string GridImg_url;
    std::string ListImg_url;
    std::optional<std::string> GridImgId;
    std::optional<std::string> ListImgId;
};

// The apps document, merged with the box's app list by `Api::getAppsData`.
struct AppsData {
    bool hasCategoriesList = false; // the document had a `categories_list` array
    std::vector<AppCategory> categoriesList; // in display order
    // category id -> app keys in display order; the member "all" lists every app.
    std::map<std::string, std::vector<std::string>> categoriesSets;
    std::map<std::string, AppRecord> apps; // app key -> record

    bool empty() const { return !hasCategoriesList && categoriesSets.empty() && apps.empty(); }
};

// A day of the year, as the promo windows give them.
struct MonthDay {
    int month = 0; // 1 to 12
    int day = 0;   // 1 to 31
};

// One action of a promo's picture.
struct PromoTarget {
    bool isActive = false;
    std::string target;
};

// A promo record of the promo document.
struct PromoRecord {
    std::string id; // key of its entry in `ads` of the saved state
    bool isActive = false;
    std::optional<MonthDay> startDate;
    std::optional<MonthDay> endDate;
    bool showOnce = false;
    int showEvery = 0; // starts to skip after a showing; absent counts as 0
    std::string imageUrl;
    struct Action {
        PromoTarget url; // open the address `target`
        PromoTarget zap; // switch the box to channel number `target`
        PromoTarget app; // open the box app `target`
    } action;
};

// The promo document: keys in order of precedence, and the records found under them.
struct PromoDocument {
    std::vector<std::string> promoList;
    std::map<std::string, PromoRecord> promos;
};

}
