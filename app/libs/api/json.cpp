#include "app/libs/api/json.h"

#include <cmath>

namespace kalvo::json {

namespace {

// Whether brackets nest deeper than maxDepth outside of strings. Checked before parsing, so
// that neither the parser nor the destruction of the value walks an unbounded depth.
bool nestsTooDeep(std::string_view body)
{
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (char c : body) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"': inString = true; break;
        case '[':
        case '{':
            if (++depth > maxDepth)
                return true;
            break;
        case ']':
        case '}': --depth; break;
        default: break;
        }
    }
    return false;
}

}

std::optional<Json> decode(std::string_view body)
{
    if (nestsTooDeep(body))
        return std::nullopt;
    Json value = Json::parse(body.begin(), body.end(), nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

std::optional<Json> decode(const engine::HttpReply& reply)
{
    if (reply.isError || reply.bodyTooLarge)
        return std::nullopt;
    return decode(reply.body);
}

const Json* member(const Json& object, std::string_view name)
{
    if (!object.is_object())
        return nullptr;
    auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
}

std::optional<std::string> text(const Json& object, std::string_view name)
{
    const Json* value = member(object, name);
    if (!value || !value->is_string())
        return std::nullopt;
    return value->get<std::string>();
}

std::optional<bool> flag(const Json& object, std::string_view name)
{
    const Json* value = member(object, name);
    if (!value || !value->is_boolean())
        return std::nullopt;
    return value->get<bool>();
}

std::optional<int64_t> whole(const Json& value)
{
    if (value.is_number_integer() && !value.is_number_unsigned())
        return value.get<int64_t>();
    if (value.is_number_unsigned()) {
        const uint64_t u = value.get<uint64_t>();
        if (u > static_cast<uint64_t>(INT64_MAX))
            return std::nullopt;
        return static_cast<int64_t>(u);
    }
    if (value.is_number_float()) {
        const double d = value.get<double>();
        // 2^63 itself is out of range; every double below it converts exactly.
        if (!std::isfinite(d) || d != std::trunc(d) || d < -9223372036854775808.0 || d >= 9223372036854775808.0)
            return std::nullopt;
        return static_cast<int64_t>(d);
    }
    return std::nullopt;
}

std::optional<int64_t> whole(const Json& object, std::string_view name)
{
    const Json* value = member(object, name);
    return value ? whole(*value) : std::nullopt;
}

std::optional<std::string> textOrWhole(const Json& object, std::string_view name)
{
    const Json* value = member(object, name);
    if (!value)
        return std::nullopt;
    if (value->is_string())
        return value->get<std::string>();
    if (auto number = whole(*value))
        return std::to_string(*number);
    return std::nullopt;
}

}
