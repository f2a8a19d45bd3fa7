#pragma once

// What the day and category pickers share: a popup that shows nothing but the option sheet
// (custom view "native_options" inside it) and fades out when the sheet has closed.

#include "app/libs/core/View.h"
#include "app/libs/core/director.h"

#include <optional>
#include <string>

namespace kalvo::popups {

class OptionPicker : public View {
public:
    // `fadeMs`: how long the popup takes to fade out once the choice is made.
    OptionPicker(AppContext& context, double fadeMs);

protected:
    // An entry of the sheet: active for the current choice; without `data` it chooses nothing.
    Value entry(const std::string& visibleName, bool active, std::optional<Value> data) const;
    // Builds the sheet at `yPos` with the entries as given (the sheet draws the first at the
    // bottom); `chosen` gets the chosen entry's data, or nothing.
    void showSheet(Value entries, double yPos);
    virtual void chosen(const std::optional<Value>& data) = 0;
    // Fades out, then closes the popup with `result` (nothing: no value for the opener).
    void closeWith(std::optional<Value> result);

private:
    double m_fadeMs;
    CustomHandle m_sheet;
    bool m_closing = false;
};

}
