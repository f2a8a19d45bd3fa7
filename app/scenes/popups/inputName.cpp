/*
 * Renames a known box, which is identified by its address. InputEntry supplies the field, the keys
 * and the closing, and calls back into submit() and answer(). The address is fixed at construction
 * and shown above the field; it is the key for the change and part of each answer. A failed change
 * leaves the popup open.
 */
#include "app/scenes/popups/inputName.h"

#include "app/libs/AppContext.h"
#include "app/libs/api/api.h"
#include "app/libs/core/director.h"
#include "app/libs/core/extend.h"
#include "app/scenes/modules.h"

namespace kalvo::popups {

namespace {

constexpr double textLeft = 20;
// Measured to the text's centre. The input bar's top edge is 256 above the bottom, or 270 on
// Android, so the address sits 26 or 12 above it.
constexpr double addressAboveBottom = 282;
constexpr double labelAboveAddress = 30;

class InputName final : public InputEntry {
public:
    InputName(AppContext& context, InputNameParams box)
        : InputEntry(context, box.name, "Action: Name_Changed")
        , m_ip(std::move(box.ip))
    {
        const double addressY = context.engine.display().contentHeight() - addressAboveBottom;
        newText(context, this, m_ip, textLeft, addressY, context.css["addIpText2"], "left", "center");
        newText(context, this, std::string(context.strings["options_name"]), textLeft, addressY - labelAboveAddress, context.css["addIpText1"], "left", "center");
    }

private:
    void submit(const std::string& text) override
    {
        if (context.api && context.api->changeIpName(m_ip, text))
            closeWith(text);
        else
            refuse(std::string(context.strings["alert_device_not_on_the_list"]));
    }

    Value answer(const std::optional<std::string>& text) const override
    {
        // The address is there even when nothing was changed, so a caller has to look at `name` to
        // tell a rename from a plain close.
        Value result = { { "ip", m_ip } };
        if (text)
            result["name"] = *text;
        return result;
    }

    const std::string m_ip;
};

}

std::unique_ptr<View> newInputName(AppContext& context, const Value& params)
{
    auto ip = member<std::string>(params, "ip");
    auto name = member<std::string>(params, "name");
    // One missing parameter discards the other too, so a name is not offered for editing without
    // the address it belongs to.
    if (!ip || !name)
        return std::make_unique<InputName>(context, InputNameParams {});
    return std::make_unique<InputName>(context, InputNameParams { .ip = *ip, .name = *name });
}

void openInputName(Director& director, const InputNameParams& box, EntryCallback answered)
{
    director.openPopup({
        .moduleName = module::inputName,
        .params = { { "ip", box.ip }, { "name", box.name } },
        .callback = [answered = std::move(answered)](const std::optional<Value>& result) {
            if (answered)
                answered(entryAnswerFrom(result));
        },
        .nativeEffect = true,
    });
}

}
