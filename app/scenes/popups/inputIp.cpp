/*
 * Lets the user type a box's address, checks it and saves it to the known boxes. The base class
 * InputEntry owns the field, the keys and the closing; it calls submit() with the typed text and
 * answer() when it closes. submit() either closes with the saved text or shows a refusal and
 * leaves the popup open. The constructor fits three explanatory texts between the close key and
 * the input bar.
 */
#include "app/scenes/popups/inputIp.h"

#include "app/libs/AppContext.h"
#include "app/libs/api/address.h"
#include "app/libs/api/api.h"
#include "app/libs/core/director.h"
#include "app/libs/core/extend.h"
#include "app/scenes/modules.h"
#include "engine/display/Text.h"

#include <algorithm>
#include <cmath>

namespace kalvo::popups {

namespace {

constexpr const char* startAddress = "192.168.0.0";
constexpr const char* notAnAddressText = "Ten adres nie wskazuje żadnego urządzenia. Wpisz adres IP jako cztery liczby od 0 do 255 rozdzielone kropkami, np. 192.168.1.20.";
constexpr double textLeft = 20;
constexpr double textInset = 40;
constexpr double firstBelowCloseKey = 40;
constexpr double secondBelowFirst = 20;
constexpr double thirdBelowSecond = 28;
constexpr double textsAboveBar = 8;

class InputIp final : public InputEntry {
public:
    explicit InputIp(AppContext& context)
        : InputEntry(context, startAddress, "Action: New_Ip_Added")
    {
        const double width = context.engine.display().contentWidth() - textInset;
        const std::pair<const char*, const char*> texts[] = { { "options_ip_1", "addIpText1" }, { "options_ip_2", "addIpText2" }, { "options_ip_3", "addIpText3" } };
        const double gaps[] = { firstBelowCloseKey, secondBelowFirst, thirdBelowSecond };
        engine::Text* lines[std::size(texts)];
        // What remains for the gaps once the texts' heights are taken off. The texts are therefore
        // created first, at y 0, and placed in a second pass when the total is known.
        double room = barTop() - textsAboveBar - closeKeyBottom();
        for (size_t i = 0; i < std::size(texts); ++i) {
            lines[i] = &newTextMulti(context, this, std::string(context.strings[texts[i].first]), textLeft, 0, width, 0, context.css[texts[i].second], "left", "top");
            room -= lines[i]->height();
        }
        // Where the screen is low the gaps close up, so that the last line stays above the bar.
        const double squeeze = std::clamp(room / (firstBelowCloseKey + secondBelowFirst + thirdBelowSecond), 0.0, 1.0);
        // The full gaps add up to 88. With 44 left `squeeze` is 0.5 and they become 20, 10 and 14;
        // with nothing left, or less, it is 0 and the texts follow one another directly.
        double top = closeKeyBottom();
        for (size_t i = 0; i < std::size(texts); ++i) {
            top += gaps[i] * squeeze;
            lines[i]->y = std::round(top);
            top += lines[i]->height();
        }
    }

private:
    void submit(const std::string& text) override
    {
        // An address that a resolver reads as another host (octal "010", hexadecimal, fewer
        // numbers) or that names none is refused; one with leading zeros ("192.168.001.020") is
        // kept as typed, and goes to the decimal host it shows.
        const std::string_view host = std::string_view(text).substr(0, text.find(':'));
        // Only the part before a ":" is checked; without one, find() gives npos and the whole text
        // is the host. A host that does not read as a number skips this refusal and goes on to be
        // saved.
        if (address::readsAsNumber(host) && !address::hostToSend(host)) {
            refuse(notAnAddressText);
            return;
        }
        if (context.api && context.api->saveStbIp(text))
            closeWith(text);
        else
            refuse(std::string(context.strings["alert_device_on_the_list"]));
    }

    Value answer(const std::optional<std::string>& text) const override
    {
        // An empty object rather than null, so that entryAnswerFrom() finds neither member and the
        // caller sees a close without an address.
        if (!text)
            return Value::object();
        return { { "ip", *text }, { "name", *text } };
    }
};

}

std::unique_ptr<View> newInputIp(AppContext& context, const Value&)
{
    return std::make_unique<InputIp>(context);
}

void openInputIp(Director& director, EntryCallback answered)
{
    // The popup's generic result is turned into an EntryAnswer here, so callers need not know its
    // member names. An empty `answered` is allowed.
    director.openPopup({
        .moduleName = module::inputIp,
        .callback = [answered = std::move(answered)](const std::optional<Value>& result) {
            if (answered)
                answered(entryAnswerFrom(result));
        },
        .nativeEffect = true,
    });
}

}
