#include "app/libs/api/json.h"

#include <cmath>
#include <cstring>

namespace kalvo::json {

using simdjson::error_code;
using simdjson::ondemand::json_type;

namespace {

// No reply of the box or of the content server comes near this; a larger body is refused
// before anything is read.
constexpr size_t maxBodyBytes = 32u << 20;
// Past this, what the parser took for a body is given back after it.
constexpr size_t keptParserBytes = 1u << 20;

constexpr std::string_view replacement = "\xEF\xBF\xBD";

// The length of the UTF-8 sequence at the start of `bytes`, or 0 when it is not one (overlong
// forms, surrogates and code points past U+10FFFF included).
size_t sequenceLength(const unsigned char* bytes, size_t available)
{
    const unsigned char lead = bytes[0];
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF; // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (available < length || bytes[1] < low || bytes[1] > high)
        return 0;
    for (size_t i = 2; i < length; ++i) {
        if ((bytes[i] & 0xC0) != 0x80)
            return 0;
    }
    return length;
}

// `body` with every byte that is not part of a UTF-8 sequence replaced by U+FFFD.
void repairUtf8(std::string_view body, std::string& out)
{
    out.clear();
    out.reserve(body.size() + body.size() / 8);
    const auto* bytes = reinterpret_cast<const unsigned char*>(body.data());
    for (size_t at = 0; at < body.size();) {
        if (bytes[at] < 0x80) {
            out.push_back(static_cast<char>(bytes[at++]));
            continue;
        }
        const size_t length = sequenceLength(bytes + at, body.size() - at);
        if (length == 0) {
            out += replacement;
            ++at;
        } else {
            out.append(body.substr(at, length));
            at += length;
        }
    }
}

// Whether `token` is a JSON number as the grammar writes it, whatever its magnitude.
bool isNumberToken(std::string_view token)
{
    while (!token.empty() && (token.back() == ' ' || token.back() == '\t' || token.back() == '\n' || token.back() == '\r'))
        token.remove_suffix(1);
    size_t at = 0;
    auto digits = [&] {
        const size_t start = at;
        while (at < token.size() && token[at] >= '0' && token[at] <= '9')
            ++at;
        return at - start;
    };
    if (at < token.size() && token[at] == '-')
        ++at;
    if (at < token.size() && token[at] == '0')
        ++at;
    else if (digits() == 0)
        return false;
    if (at < token.size() && token[at] == '.') {
        ++at;
        if (digits() == 0)
            return false;
    }
    if (at < token.size() && (token[at] == 'e' || token[at] == 'E')) {
        ++at;
        if (at < token.size() && (token[at] == '+' || token[at] == '-'))
            ++at;
        if (digits() == 0)
            return false;
    }
    return at == token.size();
}

struct ParserState {
    simdjson::ondemand::parser parser;
    std::string buffer;
};

ParserState& state()
{
    thread_local ParserState parserState;
    return parserState;
}

}

namespace detail {

std::optional<Prepared> prepare(std::string_view body)
{
    if (body.size() > maxBodyBytes)
        return std::nullopt;
    ParserState& s = state();
    // The common body is valid UTF-8 and is only copied; a repaired copy is made only for one
    // that is not.
    if (simdjson::validate_utf8(body.data(), body.size())) {
        s.buffer.resize(body.size() + simdjson::SIMDJSON_PADDING);
        if (!body.empty())
            std::memcpy(s.buffer.data(), body.data(), body.size());
        std::memset(s.buffer.data() + body.size(), 0, simdjson::SIMDJSON_PADDING);
        return Prepared { &s.parser, s.buffer.data(), body.size(), s.buffer.size() };
    }
    repairUtf8(body, s.buffer);
    const size_t size = s.buffer.size();
    s.buffer.append(simdjson::SIMDJSON_PADDING, '\0');
    return Prepared { &s.parser, s.buffer.data(), size, s.buffer.size() };
}

void release(size_t size)
{
    if (size <= keptParserBytes)
        return;
    ParserState& s = state();
    s.parser = simdjson::ondemand::parser {};
    std::string().swap(s.buffer);
}

bool spoilsOnlyTheValue(error_code error)
{
    // A broken escape or a lone surrogate spoils its text, as a bad byte does.
    return error == simdjson::STRING_ERROR;
}

}

bool Reading::guard(error_code error)
{
    if (error == simdjson::SUCCESS)
        return true;
    m_failed = true;
    return false;
}

bool Reading::tooDeep(int depth)
{
    if (depth <= maxDepth)
        return false;
    m_failed = true;
    return true;
}

std::optional<std::string_view> Reading::textView(Value& value, int depth)
{
    json_type type;
    if (!guard(value.type().get(type)))
        return std::nullopt;
    if (type != json_type::string) {
        skip(value, depth);
        return std::nullopt;
    }
    // A text without escapes is its bytes between the quotes, read in place.
    std::string_view token = value.raw_json_token();
    while (token.size() > 2 && token.back() != '"')
        token.remove_suffix(1);
    if (token.size() >= 2 && token.find('\\') == std::string_view::npos) {
        simdjson::ondemand::raw_json_string raw;
        if (!guard(value.get_raw_json_string().get(raw)))
            return std::nullopt;
        return token.substr(1, token.size() - 2);
    }
    std::string_view text;
    const error_code error = value.get_string().get(text);
    if (error == simdjson::SUCCESS)
        return text;
    if (!detail::spoilsOnlyTheValue(error))
        fail();
    return std::nullopt;
}

std::optional<std::string> Reading::text(Value& value, int depth)
{
    if (auto view = textView(value, depth))
        return std::string(*view);
    return std::nullopt;
}

std::optional<bool> Reading::flag(Value& value, int depth)
{
    json_type type;
    if (!guard(value.type().get(type)))
        return std::nullopt;
    if (type != json_type::boolean) {
        skip(value, depth);
        return std::nullopt;
    }
    bool result = false;
    if (!guard(value.get_bool().get(result)))
        return std::nullopt;
    return result;
}

std::optional<int64_t> Reading::whole(Value& value, int depth)
{
    json_type type;
    if (!guard(value.type().get(type)))
        return std::nullopt;
    if (type != json_type::number) {
        skip(value, depth);
        return std::nullopt;
    }
    int64_t integer = 0;
    if (value.get_int64().get(integer) == simdjson::SUCCESS)
        return integer;
    // A fraction, an exponent, or an integer beyond int64_t: read as a double.
    double d = 0;
    if (value.get_double().get(d) != simdjson::SUCCESS) {
        // Beyond the range of a double the number is only absent; a malformed one is no JSON.
        if (!isNumberToken(value.raw_json_token()))
            fail();
        return std::nullopt;
    }
    // 2^63 itself is out of range; every double below it converts exactly.
    if (!std::isfinite(d) || d != std::trunc(d) || d < -9223372036854775808.0 || d >= 9223372036854775808.0)
        return std::nullopt;
    return static_cast<int64_t>(d);
}

std::optional<std::string> Reading::textOrWhole(Value& value, int depth)
{
    json_type type;
    if (!guard(value.type().get(type)))
        return std::nullopt;
    if (type == json_type::string)
        return text(value, depth);
    if (auto number = whole(value, depth))
        return std::to_string(*number);
    return std::nullopt;
}

void Reading::skip(Value& value, int depth)
{
    json_type type;
    if (!guard(value.type().get(type)))
        return;
    switch (type) {
    case json_type::array: elements(value, depth, [this](Value& element, int d) { skip(element, d); }); break;
    case json_type::object: members(value, depth, [this](std::string_view, Value& member, int d) { skip(member, d); }); break;
    case json_type::string: (void)textView(value, depth); break;
    case json_type::number: (void)whole(value, depth); break;
    case json_type::boolean: (void)flag(value, depth); break;
    case json_type::null: {
        bool isNull = false;
        if (!guard(value.is_null().get(isNull)) || !isNull)
            fail();
        break;
    }
    default: fail(); break;
    }
}

void Reading::checkScalar(simdjson::ondemand::document& document)
{
    json_type type;
    if (!guard(document.type().get(type)))
        return;
    switch (type) {
    case json_type::string: {
        std::string_view text;
        const error_code error = document.get_string().get(text);
        if (error != simdjson::SUCCESS && !detail::spoilsOnlyTheValue(error))
            fail();
        break;
    }
    case json_type::number: {
        double number = 0;
        if (document.get_double().get(number) != simdjson::SUCCESS && !isNumberToken(document.raw_json_token()))
            fail();
        break;
    }
    case json_type::boolean: {
        bool flag = false;
        guard(document.get_bool().get(flag));
        break;
    }
    case json_type::null: {
        bool isNull = false;
        if (!guard(document.is_null().get(isNull)) || !isNull)
            fail();
        break;
    }
    default: fail(); break;
    }
}

}
