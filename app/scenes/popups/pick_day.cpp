/*
 * Shows the days the box has on the option sheet and closes with the data of the chosen entry.
 * Known days are shown at once; with an empty list the api is asked first and the reply leads to
 * the same showDays, which reads the list anew.
 */
#include "app/scenes/popups/pick_day.h"

#include "app/libs/AppContext.h"
#include "app/libs/api/api.h"
#include "app/scenes/popups/option_picker.h"

namespace kalvo::popups {

namespace {

constexpr double fadeMs = 200;

class PickDayPopup final : public OptionPicker {
public:
    PickDayPopup(AppContext& context, const Value& params)
        : OptionPicker(context, fadeMs)
        , m_whatDay(member<int>(params, "whatDay"))
        , m_yPos(member<double>(params, "yPos").value_or(0) + context.settings.statusBarHeight)
    {
        on(hook::autoStart, [this] { start(); });
    }

private:
    void start()
    {
        if (!context.api->returnAvailableDays().empty()) {
            showDays();
            return;
        }
        // No day known yet: ask the box first.
        keep(context.api->getAvailableDays(guard([this](bool anyDay) {
            // Without any day the sheet still opens, with a single inactive entry that carries no
            // data.
            if (anyDay)
                showDays();
            else
                showSheet(Value::array({ entry("Brak danych", false, std::nullopt) }), m_yPos);
        })));
    }

    void showDays()
    {
        const auto& days = context.api->returnAvailableDays();
        Value entries = Value::array();
        // The sheet stacks upwards: the last day first, so that the days read top to bottom.
        for (auto day = days.rbegin(); day != days.rend(); ++day)
            entries.push_back(entry(day->lable, m_whatDay && day->whatDay == *m_whatDay, Value { { "whatDay", day->whatDay }, { "lable", day->lable } }));
        showSheet(std::move(entries), m_yPos);
    }

    void chosen(const std::optional<Value>& data) override { closeWith(data); }

    // Optional, so that day 0 can be the active entry while a missing parameter marks none.
    std::optional<int> m_whatDay;
    // Already includes the status bar: a yPos of 100 under a bar of 24 gives 124.
    double m_yPos;
};

}

std::unique_ptr<View> newPickDay(AppContext& context, const Value& params)
{
    return std::make_unique<PickDayPopup>(context, params);
}

}
