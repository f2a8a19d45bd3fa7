/*
 * Turns reply bodies into records in one walk through the JSON. Each reader gives json::read a
 * callback that goes through the root's members or elements, picks the known keys and passes the
 * others to skip(). Results gather in locals outside the callback and are returned only when the
 * whole read succeeds, so a fault late in a body discards what came before it; eachProgramme is
 * the exception, as it hands entries over while reading. The list readers stop keeping entries at
 * a fixed bound but still read to the end, and the two document readers share one allowance,
 * `left`, among all their lists and maps.
 */
#include "app/libs/api/replies.h"

#include "app/libs/api/json.h"

#include <algorithm>
#include <limits>

namespace kalvo::replies {

using json::Reading;
using json::Value;

namespace {

// Searches the raw text before any parsing, and case counts: "error" does not match.
bool containsError(std::string_view body) { return body.find("Error") != std::string_view::npos; }

// A whole number that fits an int. The range is tested before the cast, so 2147483648 gives
// nothing instead of a changed value.
std::optional<int> smallWhole(Reading& r, Value& value, int depth)
{
    auto number = r.whole(value, depth);
    if (!number || *number < std::numeric_limits<int>::min() || *number > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(*number);
}

// Both members are needed: {"month": 12, "day": 24} gives 12 and 24, while {"month": 12} alone
// gives nothing and the promo is left without that date.
std::optional<MonthDay> monthDay(Reading& r, Value& value, int depth)
{
    std::optional<int> month, day;
    if (!r.members(value, depth, [&](std::string_view key, Value& member, int d) {
            if (key == "month")
                month = smallWhole(r, member, d);
            else if (key == "day")
                day = smallWhole(r, member, d);
            else
                r.skip(member, d);
        }))
        return std::nullopt;
    if (!month || !day)
        return std::nullopt;
    return MonthDay { *month, *day };
}

// The result of members() is not looked at: a value that is no object simply leaves the default,
// an inactive action with an empty target.
PromoTarget promoTarget(Reading& r, Value& value, int depth)
{
    PromoTarget target;
    r.members(value, depth, [&](std::string_view key, Value& member, int d) {
        if (key == "isActive")
            target.isActive = r.flag(member, d).value_or(false);
        else if (key == "target")
            // A channel number may come as a number; the popup sends its digits either way.
            target.target = r.textOrWhole(member, d).value_or("");
        else
            r.skip(member, d);
    });
    return target;
}

// Takes one of the entries that a document may still keep: a document keeps no more than
// maxListEntries in all, whatever lists they are in.
bool take(size_t& left)
{
    if (left == 0)
        return false;
    --left;
    return true;
}

// The texts of an array, others left out; empty when `value` is no array.
std::vector<std::string> textList(Reading& r, Value& value, int depth, size_t& left)
{
    std::vector<std::string> list;
    r.elements(value, depth, [&](Value& element, int d) {
        auto text = r.textView(element, d);
        // The text test comes first, so an element of another type uses up none of the allowance.
        // Once the allowance is gone, the remaining elements are read but not kept.
        if (text && take(left))
            list.emplace_back(*text);
    });
    return list;
}

// Reads the root array of `body`, giving each element to `each`; nothing when the body is not
// JSON or its root is no array.
template <class Each>
bool readArray(std::string_view body, Each&& each)
{
    // A null root has nothing to walk and counts as a failure here, so it must be tested before it
    // is dereferenced. The callback receives the depth to pass on when it reads nested values.
    return json::read(body, [&](Reading& r, Value* root) { return root && r.elements(*root, 1, [&](Value& element, int depth) { each(r, element, depth); }); });
}

// The counterpart of readArray for a root object. The key is a view, so callers that keep it copy
// it into a string first.
template <class Each>
bool readObject(std::string_view body, Each&& each)
{
    return json::read(body, [&](Reading& r, Value* root) {
        return root && r.members(*root, 1, [&](std::string_view key, Value& member, int depth) { each(r, key, member, depth); });
    });
}

}

std::optional<StbStatus> stbStatus(std::string_view body)
{
    StbStatus status;
    const bool read = json::read(body, [&](Reading& r, Value* root) {
        // Unlike in readArray and readObject, a null root is still a success: the box answered
        // with JSON, only without a `standby` to take.
        if (!root)
            return true;
        // A walk that does not succeed must not leave a `standby` taken on the way, hence the
        // reset.
        if (!r.members(*root, 1, [&](std::string_view key, Value& member, int depth) {
                if (key == "standby")
                    status.standby = r.flag(member, depth);
                else
                    r.skip(member, depth);
            }))
            status.standby.reset();
        return true;
    });
    if (!read)
        return std::nullopt;
    return status;
}

bool probeAnswers(std::string_view body)
{
    // The text search is cheap and settles most wrong answers without parsing. The root is then
    // skipped through because the parser checks values only as it passes over them; without that,
    // a body broken further on could pass. The word may stand anywhere: ["standby"] passes too.
    return body.find("standby") != std::string_view::npos && json::read(body, [](Reading& r, Value* root) {
        if (root)
            r.skip(*root, 1);
        return true;
    });
}

std::optional<VolumeState> volume(std::string_view body)
{
    std::optional<int64_t> level;
    std::optional<bool> muted;
    if (!readObject(body, [&](Reading& r, std::string_view key, Value& member, int depth) {
            if (key == "volume")
                level = r.whole(member, depth);
            else if (key == "muted")
                muted = r.flag(member, depth);
            else
                r.skip(member, depth);
        }))
        return std::nullopt;
    // Half an answer is no answer: a missing or mistyped `volume` or `muted` drops the whole
    // reply.
    if (!level || !muted)
        return std::nullopt;
    // Clamped while still 64 bits wide, so that the cast cannot change the value: 130 becomes 100
    // and -5 becomes 0.
    return VolumeState { static_cast<int>(std::clamp<int64_t>(*level, 0, 100)), *muted };
}

std::optional<std::vector<Reminder>> reminders(std::string_view body)
{
    // Tested on the text, so a well-formed array that contains the word is refused as well.
    if (containsError(body))
        return std::nullopt;
    std::vector<Reminder> list;
    if (!readArray(body, [&](Reading& r, Value& entry, int depth) {
            std::optional<std::string> id;
            Reminder reminder;
            // An element that is no object leaves `id` without a value and is dropped below. `id`
            // is an optional so that an empty text, which is kept, differs from a missing one.
            r.members(entry, depth, [&](std::string_view key, Value& member, int d) {
                if (key == "id")
                    id = r.textOrWhole(member, d);
                else if (key == "name")
                    reminder.name = r.text(member, d).value_or("");
                else if (key == "endTime")
                    reminder.endTime = r.whole(member, d).value_or(0);
                else
                    r.skip(member, d);
            });
            // Past the bound the entry is dropped but the walk goes on, so a fault later in the
            // body still fails the whole reply.
            if (id && list.size() < maxListEntries) {
                reminder.id = std::move(*id);
                list.push_back(std::move(reminder));
            }
        }))
        return std::nullopt;
    return list;
}

// Works as reminders() does, except that the title lies one level deeper, in `config`. A timer
// without a title or start time is kept, with an empty name or 0.
std::optional<std::vector<Timer>> timers(std::string_view body)
{
    if (containsError(body))
        return std::nullopt;
    std::vector<Timer> list;
    if (!readArray(body, [&](Reading& r, Value& entry, int depth) {
            std::optional<std::string> id;
            Timer timer;
            r.members(entry, depth, [&](std::string_view key, Value& member, int d) {
                if (key == "id") {
                    id = r.textOrWhole(member, d);
                } else if (key == "config") {
                    // When `config` comes twice, the title of the first must not survive a second
                    // one that has none.
                    timer.name.clear();
                    r.members(member, d, [&](std::string_view configKey, Value& value, int dd) {
                        if (configKey == "name")
                            timer.name = r.text(value, dd).value_or("");
                        else
                            r.skip(value, dd);
                    });
                } else if (key == "startTime") {
                    timer.startTime = r.whole(member, d).value_or(0);
                } else {
                    r.skip(member, d);
                }
            });
            if (id && list.size() < maxListEntries) {
                timer.id = std::move(*id);
                list.push_back(std::move(timer));
            }
        }))
        return std::nullopt;
    return list;
}

// Here `id` must be a text: an entry with the id 7 is left out, one with "7" is kept. `zap` may be
// either, so 12 and "12" both become "12".
std::optional<std::vector<Channel>> channels(std::string_view body)
{
    std::vector<Channel> list;
    if (!readArray(body, [&](Reading& r, Value& entry, int depth) {
            std::optional<std::string> id;
            Channel channel;
            r.members(entry, depth, [&](std::string_view key, Value& member, int d) {
                if (key == "id")
                    id = r.text(member, d);
                else if (key == "zap")
                    channel.zap = r.textOrWhole(member, d).value_or("");
                else if (key == "name")
                    channel.name = r.text(member, d).value_or("");
                else
                    r.skip(member, d);
            });
            if (id && list.size() < maxChannels) {
                channel.id = std::move(*id);
                list.push_back(std::move(channel));
            }
        }))
        return std::nullopt;
    return list;
}

// The shared reader behind programmes(). The callback must copy whatever text it wants to keep,
// and must be ready for a false result after it has already received entries.
bool eachProgramme(std::string_view body, const std::function<void(const ProgrammeView&)>& each)
{
    size_t kept = 0;
    return readArray(body, [&](Reading& r, Value& entry, int depth) {
        std::optional<int64_t> start, end;
        ProgrammeView programme;
        r.members(entry, depth, [&](std::string_view key, Value& member, int d) {
            if (key == "startTime")
                start = r.whole(member, d);
            else if (key == "endTime")
                end = r.whole(member, d);
            else if (key == "name")
                programme.name = r.textView(member, d);
            else if (key == "description")
                programme.description = r.textView(member, d);
            else if (key == "subcategory")
                programme.subcategory = r.textView(member, d);
            else if (key == "episodeNum")
                programme.episodeNum = r.textView(member, d);
            else
                r.skip(member, d);
        });
        // The times are optionals because 0 is a valid Unix time and must differ from a missing
        // one. An entry whose reading broke off midway is held back through failed(), as its
        // fields may be incomplete.
        if (!start || !end || kept >= maxProgrammes || r.failed())
            return;
        ++kept;
        programme.startTime = *start;
        programme.endTime = *end;
        each(programme);
    });
}

std::optional<ProgrammeList> programmes(std::string_view body)
{
    ProgrammeList list;
    // Copies a view while it is still valid, and keeps a missing text apart from an empty one.
    const auto text = [](const std::optional<std::string_view>& view) { return view ? std::optional<std::string>(*view) : std::nullopt; };
    if (!eachProgramme(body, [&](const ProgrammeView& p) {
            list.push_back(Programme { .startTime = p.startTime, .endTime = p.endTime, .name = text(p.name), .description = text(p.description), .subcategory = text(p.subcategory), .episodeNum = text(p.episodeNum) });
        }))
        return std::nullopt;
    return list;
}

std::optional<AppsData> appsDocument(std::string_view body)
{
    AppsData data;
    // One allowance for categories, sets, the keys in the sets and the apps together: 10
    // categories, 3 sets with 300 keys in all and 300 apps use 613 of it. Clearing or replacing
    // what came earlier gives nothing back.
    size_t left = maxListEntries;
    auto category = [&](Reading& r, Value& entry, int depth) {
        std::optional<std::string> id;
        AppCategory record;
        r.members(entry, depth, [&](std::string_view key, Value& member, int d) {
            if (key == "id")
                id = r.text(member, d);
            else if (key == "name")
                record.name = r.text(member, d).value_or("");
            else if (key == "isActive")
                record.isActive = r.flag(member, d);
            else
                r.skip(member, d);
        });
        // The id is tested first, so a category without one costs nothing.
        if (id && take(left)) {
            record.id = std::move(*id);
            data.categoriesList.push_back(std::move(record));
        }
    };
    auto app = [](Reading& r, Value& value, int depth) {
        // Filled only when the value is an object: {} gives a record with empty fields, while a
        // number or a text gives none.
        std::optional<AppRecord> record;
        AppRecord fields;
        if (r.members(value, depth, [&](std::string_view key, Value& member, int d) {
                if (key == "Id")
                    fields.Id = r.text(member, d).value_or("");
                else if (key == "Name")
                    fields.Name = r.text(member, d).value_or("");
                else if (key == "isActive")
                    fields.isActive = r.flag(member, d);
                else if (key == "GridImg_url")
                    fields.GridImg_url = r.text(member, d).value_or("");
                else if (key == "ListImg_url")
                    fields.ListImg_url = r.text(member, d).value_or("");
                else if (key == "GridImgId")
                    fields.GridImgId = r.text(member, d);
                else if (key == "ListImgId")
                    fields.ListImgId = r.text(member, d);
                else
                    r.skip(member, d);
            }))
            record = std::move(fields);
        return record;
    };
    if (!readObject(body, [&](Reading& r, std::string_view key, Value& member, int depth) {
            // A member that comes twice counts as its last.
            if (key == "categories_list") {
                data.categoriesList.clear();
                // True for an empty array as well, so a document with "categories_list": [] is not
                // empty() in the sense of AppsData.
                data.hasCategoriesList = r.elements(member, depth, [&](Value& entry, int d) { category(r, entry, d); });
            } else if (key == "categories_sets") {
                data.categoriesSets.clear();
                r.members(member, depth, [&](std::string_view id, Value& keys, int d) {
                    const std::string setId(id);
                    // Only an array makes a set.
                    simdjson::ondemand::json_type type;
                    // The type is asked beforehand because textList returns an empty list both for
                    // an empty array and for a value that is no array; only the first may make a
                    // set.
                    if (keys.type().get(type) != simdjson::SUCCESS || type != simdjson::ondemand::json_type::array) {
                        // A set id that comes again with another type takes back the earlier set,
                        // in keeping with the rule that the last one counts.
                        data.categoriesSets.erase(setId);
                        r.skip(keys, d);
                    } else if (data.categoriesSets.contains(setId) || take(left)) {
                        // A new set has cost one entry by now, and textList takes one more for
                        // each key. Replacing a set that exists costs nothing for the set itself.
                        data.categoriesSets[setId] = textList(r, keys, d, left);
                    } else {
                        r.skip(keys, d);
                    }
                });
            } else if (key == "apps") {
                data.apps.clear();
                r.members(member, depth, [&](std::string_view appKey, Value& value, int d) {
                    const std::string name(appKey);
                    auto record = app(r, value, d);
                    // A later value that is no object removes the app read earlier under the same
                    // key. Otherwise only a new key takes from the allowance; a known one is
                    // overwritten.
                    if (!record)
                        data.apps.erase(name);
                    else if (data.apps.contains(name) || take(left))
                        data.apps[name] = std::move(*record);
                });
            } else {
                r.skip(member, depth);
            }
        }))
        return std::nullopt;
    return data;
}

// Keeps the order of the box and any repeated ids. An entry whose `id` is not a text is left out.
std::optional<std::vector<std::string>> boxApps(std::string_view body)
{
    std::vector<std::string> ids;
    if (!readArray(body, [&](Reading& r, Value& entry, int depth) {
            std::optional<std::string> id;
            r.members(entry, depth, [&](std::string_view key, Value& member, int d) {
                if (key == "id")
                    id = r.text(member, d);
                else
                    r.skip(member, d);
            });
            if (id && ids.size() < maxListEntries)
                ids.push_back(std::move(*id));
        }))
        return std::nullopt;
    return ids;
}

std::optional<PromoDocument> promoDocument(std::string_view body)
{
    // The records come in any order beside the list that names them: every object member that
    // is a record is kept until the list is known.
    std::map<std::string, PromoRecord> records;
    std::vector<std::string> promoList;
    size_t left = maxListEntries;
    // Gives a record only for an object with a text `id`; this is how other members of the
    // document are told from promos.
    auto promo = [](Reading& r, Value& value, int depth) {
        std::optional<std::string> id;
        PromoRecord record;
        if (!r.members(value, depth, [&](std::string_view key, Value& member, int d) {
                if (key == "id") {
                    id = r.text(member, d);
                } else if (key == "isActive") {
                    record.isActive = r.flag(member, d).value_or(false);
                } else if (key == "startDate") {
                    record.startDate = monthDay(r, member, d);
                } else if (key == "endDate") {
                    record.endDate = monthDay(r, member, d);
                } else if (key == "showOnce") {
                    record.showOnce = r.flag(member, d).value_or(false);
                } else if (key == "showEvery") {
                    // A missing, fractional or too large count becomes 0.
                    record.showEvery = smallWhole(r, member, d).value_or(0);
                } else if (key == "imageUrl") {
                    record.imageUrl = r.text(member, d).value_or("");
                } else if (key == "action") {
                    // A second `action` starts afresh, so that targets of the first do not mix
                    // with its own.
                    record.action = {};
                    r.members(member, d, [&](std::string_view name, Value& target, int dd) {
                        if (name == "url")
                            record.action.url = promoTarget(r, target, dd);
                        else if (name == "zap")
                            record.action.zap = promoTarget(r, target, dd);
                        else if (name == "app")
                            record.action.app = promoTarget(r, target, dd);
                        else
                            r.skip(target, dd);
                    });
                } else {
                    r.skip(member, d);
                }
            })
            || !id)
            return std::optional<PromoRecord>();
        record.id = std::move(*id);
        return std::optional<PromoRecord>(std::move(record));
    };
    if (!readObject(body, [&](Reading& r, std::string_view key, Value& member, int depth) {
            if (key == "promo_list") {
                promoList = textList(r, member, depth, left);
                records.erase("promo_list");
                return;
            }
            const std::string name(key);
            // Any member other than `promo_list` is tried as a record, whether or not the list
            // names it, since the list may come later.
            auto record = promo(r, member, depth);
            if (!record)
                records.erase(name);
            else if (records.contains(name) || take(left))
                records.insert_or_assign(name, std::move(*record));
        }))
        return std::nullopt;
    PromoDocument document;
    document.promoList = std::move(promoList);
    // The list decides which records stay. With the list a, b, a and records for a and c, `promos`
    // holds only a, while `promoList` keeps its three keys; users of the list must therefore
    // expect keys without a record.
    for (const std::string& key : document.promoList) {
        auto record = records.find(key);
        // The record is moved out at the first mention of its key; the test keeps a repeated key
        // from using the emptied one.
        if (record != records.end() && !document.promos.contains(key))
            document.promos.emplace(key, std::move(record->second));
    }
    return document;
}

}
