#pragma once

// What the address and name entry popups share: their layout (dimmed screen, close key, input
// bar with its "OK" and a native field), submitting by the return key or a tap on "OK", and
// closing with an answer of `ip` and `name`.

#include "app/libs/core/View.h"

#include <optional>
#include <string>

namespace engine {
class TextField;
class Group;
}

namespace kalvo {

class Button;
class Director;

namespace popups {

// The answer of both popups; a member is absent when the popup was closed without it.
struct EntryAnswer {
    std::optional<std::string> ip;
    std::optional<std::string> name;
};
EntryAnswer entryAnswerFrom(const std::optional<Value>& result);
using EntryCallback = std::function<void(const EntryAnswer& answer)>;

class InputEntry : public View {
public:
    InputEntry(AppContext& context, std::string initialText, std::string analyticsEvent);

protected:
    // The field's text was submitted: save it, then closeWith(text), or leave the popup open.
    virtual void submit(const std::string& text) = 0;
    // The answer for a close with the text, or without one.
    virtual Value answer(const std::optional<std::string>& text) const = 0;
    // Refusals show over the open popup; the user may change the text or close.
    void refuse(const std::string& message);
    void closeWith(const std::optional<std::string>& text);

    double closeKeyBottom() const;
    double barTop() const;

private:
    void start();
    void showField();
    void removeField();

    engine::Weak<engine::TextField> m_field;
    Button* m_closeKey = nullptr;
    Button* m_ok = nullptr;
    std::string m_analyticsEvent;
    bool m_closing = false;
};

}

}
