#pragma once

// The programme details popup's parameter: the `info` record the guide screens hand it, the
// one typed form of it, converted to and from the popup's parameter value here and nowhere else.

#include "app/libs/core/View.h"
#include "app/libs/core/director.h"
#include "app/scenes/modules.h"

#include <memory>
#include <optional>
#include <string>

namespace kalvo::popups {

// Which page the popup opens on.
namespace auditionScreen {
inline constexpr const char* audition = "new_audition"; // the programme's page (list, timeline)
inline constexpr const char* channel = "new_channel";   // the channel's page for the day (grid)
}

struct AuditionInfo {
    std::string zap;              // the channel's number on the box
    std::string id;               // the channel's id
    int channelIndex = 0;         // the channel's row, from 1
    std::optional<int> index;     // the programme's position in the channel's day, from 1; none: the channel's page
    int whatDay = 0;              // day number, 0 today
    std::string channelName;
    std::string whatScreen;       // auditionScreen::...

    // As the popup's parameter and its operation take it (auditionParams).
    Value toValue() const;
    static AuditionInfo fromValue(const Value& params);
};

// {"info": {zap, id, channelIndex, index, whatDay, channelName, whatScreen}}
inline Value auditionParams(const AuditionInfo& info)
{
    Value record {
        { "zap", info.zap },
        { "id", info.id },
        { "channelIndex", info.channelIndex },
        { "whatDay", info.whatDay },
        { "channelName", info.channelName },
        { "whatScreen", info.whatScreen },
    };
    if (info.index)
        record["index"] = *info.index;
    return Value { { "info", std::move(record) } };
}

// The record back from the parameter value; what is missing or of another type reads as its default.
inline AuditionInfo auditionInfoFromParams(const Value& params)
{
    AuditionInfo info;
    if (!params.is_object())
        return info;
    auto it = params.find("info");
    if (it == params.end())
        return info;
    const Value& record = *it;
    info.zap = member<std::string>(record, "zap").value_or("");
    if (!member<std::string>(record, "zap")) {
        if (auto number = member<int64_t>(record, "zap"))
            info.zap = std::to_string(*number);
    }
    info.id = member<std::string>(record, "id").value_or("");
    info.channelIndex = member<int>(record, "channelIndex").value_or(0);
    info.index = member<int>(record, "index");
    info.whatDay = member<int>(record, "whatDay").value_or(0);
    info.channelName = member<std::string>(record, "channelName").value_or("");
    info.whatScreen = member<std::string>(record, "whatScreen").value_or("");
    return info;
}

inline Value AuditionInfo::toValue() const { return auditionParams(*this); }
inline AuditionInfo AuditionInfo::fromValue(const Value& params) { return auditionInfoFromParams(params); }

namespace auditionOperation {
// Shows the page that `info.whatScreen` names.
inline constexpr Operation<AuditionInfo> screenManager { "screenManager" };
}

// Shows the page that `info.whatScreen` names in the open details popup (it must be the top popup).
inline void auditionScreenManager(Director& director, const AuditionInfo& info)
{
    director.firePopup(auditionOperation::screenManager, info);
}

// The details popup: parameter {"info": ...} as auditionParams makes it.
std::unique_ptr<View> newAudition(AppContext& context, const Value& params);

}
