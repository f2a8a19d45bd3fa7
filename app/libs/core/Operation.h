#pragma once

// The values views pass one another and the typed operations they pass them through: a view
// defines an operation with `on(operation, fn)` and its callers reach it with `call` or the scene
// manager's fire calls, both through the one `Operation<Params, Result>` its module's header
// declares (app/libs/core/View.h).

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace kalvo {

// A dynamic value: a record, list, text, number, flag, or null for "none".
using Value = nlohmann::json;

// Reads a value as T: std::nullopt when it is null or of another type. Bad input never throws.
template<class T>
std::optional<T> valueAs(const Value& value)
{
    if (value.is_null())
        return std::nullopt;
    if constexpr (std::is_same_v<T, bool>) {
        if (!value.is_boolean())
            return std::nullopt;
    } else if constexpr (std::is_integral_v<T>) {
        // A whole number only: 1.7 is no count, and silently taking 1 of it hides the fault.
        if (value.is_number_unsigned()) {
            const auto number = value.template get<uint64_t>();
            return std::in_range<T>(number) ? std::optional<T>(static_cast<T>(number)) : std::nullopt;
        }
        if (value.is_number_integer()) {
            const auto number = value.template get<int64_t>();
            return std::in_range<T>(number) ? std::optional<T>(static_cast<T>(number)) : std::nullopt;
        }
        if (!value.is_number_float())
            return std::nullopt;
        const double number = value.template get<double>();
        if (number != std::trunc(number) || number < double(std::numeric_limits<T>::min()) || number > double(std::numeric_limits<T>::max()))
            return std::nullopt;
        return static_cast<T>(number);
    } else if constexpr (std::is_arithmetic_v<T>) {
        if (!value.is_number())
            return std::nullopt;
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (!value.is_string())
            return std::nullopt;
    }
    try {
        return value.template get<T>();
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

// Reads member `key` of a record value: std::nullopt when `value` is not a record, lacks the
// member or holds it with another type. Bad input never throws.
template<class T>
std::optional<T> member(const Value& value, std::string_view key)
{
    if (!value.is_object())
        return std::nullopt;
    auto it = value.find(key);
    return it == value.end() ? std::nullopt : valueAs<T>(*it);
}

template<class T>
inline constexpr bool isOptional = false;
template<class T>
inline constexpr bool isOptional<std::optional<T>> = true;

// How a parameter or a result of a typed operation (below) travels as a Value: a Value as it
// is; a flag, number or text as itself, read back as the type's default (false, 0, "") from a
// Value of another kind; std::optional of any of these as the value or null, read back as none
// from null or another kind; a record through its own `Value toValue() const` and
// `static T fromValue(const Value&)`.
template<class T>
Value toValue(const T& value)
{
    if constexpr (std::is_same_v<T, Value>)
        return value;
    else if constexpr (isOptional<T>)
        return value ? toValue(*value) : Value();
    else if constexpr (requires { value.toValue(); })
        return value.toValue();
    else
        return Value(value);
}

template<class T>
T fromValue(const Value& value)
{
    if constexpr (std::is_same_v<T, Value>) {
        return value;
    } else if constexpr (isOptional<T>) {
        using Inner = typename T::value_type;
        if constexpr (requires { Inner::fromValue(value); })
            return value.is_null() ? T() : T(Inner::fromValue(value));
        else
            return valueAs<Inner>(value);
    } else if constexpr (requires { T::fromValue(value); }) {
        return T::fromValue(value);
    } else {
        return valueAs<T>(value).value_or(T());
    }
}

// A view's operation as both sides of a call know it: its name and the types it takes and
// gives (void: nothing). The view defines it with `on(operation, fn)`; callers reach it with
// `call` or the scene manager's fireScene / firePopup / fireCustom, so that nobody spells the
// name or builds and reads the Value by hand. It stands for its name in the by-name calls.
template<class Params = void, class Result = void>
struct Operation {
    std::string_view name;
    constexpr operator std::string_view() const { return name; }
    friend constexpr bool operator==(const Operation&, const Operation&) = default;
};

// What a typed call sends: the parameter given, as the operation's type, or that type's default
// when none is given; nothing for an operation that takes nothing.
template<class Params, class... Given>
Value paramsValue(const Given&... given)
{
    static_assert(sizeof...(Given) <= (std::is_void_v<Params> ? 0 : 1), "an operation takes its one parameter, or none");
    if constexpr (std::is_void_v<Params>)
        return Value();
    else if constexpr (sizeof...(Given) == 0)
        return toValue(Params());
    else
        return toValue(Params(given...));
}

// What a typed call answers: for an operation that gives nothing, whether the callee had it;
// else its result, or none when the callee had no such operation.
template<class Result>
auto answerOf(const std::optional<Value>& answer)
{
    if constexpr (std::is_void_v<Result>)
        return answer.has_value();
    else
        return answer ? std::optional<Result>(fromValue<Result>(*answer)) : std::nullopt;
}

}
