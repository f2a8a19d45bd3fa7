#pragma once

// Reading JSON that comes from the network: whatever the bytes, these never throw and never
// crash. A value of the wrong type reads as absent.
//
// A body is read in one pass, in document order: each value is taken once, either by one of
// the typed reads of `Reading` or by `skip`, which still checks it, so that a body that is not
// JSON is refused whole wherever its fault lies. What spoils only one value reads as that value
// absent: a number beyond the range of a double (1e400), a text with a broken escape. Bytes
// that are not UTF-8 become U+FFFD, so they spoil only the text they stand in.

#include <simdjson.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kalvo::json {

// Deeper nesting than this is not a reply of the box or of the content server.
inline constexpr int maxDepth = 64;

using Value = simdjson::ondemand::value;

// One reading of one body; see read().
class Reading {
public:
    // Set by any fault that makes the body not JSON (or too deep); the reading then gives nothing.
    bool failed() const { return m_failed; }
    void fail() { m_failed = true; }

    // Typed reads. Each takes the value; `depth` is the nesting of the value itself (the
    // elements of the root array are at depth 2).
    std::optional<std::string_view> textView(Value& value, int depth); // valid until the next read()
    std::optional<std::string> text(Value& value, int depth);
    std::optional<bool> flag(Value& value, int depth);
    // A whole number: an integer, or a finite number without fraction, within int64_t.
    std::optional<int64_t> whole(Value& value, int depth);
    // A text, or a whole number as its decimal digits (ids that boxes write either way).
    std::optional<std::string> textOrWhole(Value& value, int depth);
    // Takes a value of any type, checking it.
    void skip(Value& value, int depth);

    // Calls `each(element, depth + 1)` for every element of an array; false (and the value
    // skipped) when `value` is no array.
    template <class Each>
    bool elements(Value& value, int depth, Each&& each);
    // Calls `each(key, member, depth + 1)` for every member of an object, in document order (a
    // repeated key comes again: the last one wins where the caller assigns); false (and the
    // value skipped) when `value` is no object. The key is valid until the member is taken.
    template <class Each>
    bool members(Value& value, int depth, Each&& each);

    // Takes a root value that is no array or object, checking it.
    void checkScalar(simdjson::ondemand::document& document);

private:
    bool guard(simdjson::error_code error);
    bool tooDeep(int depth);

    bool m_failed = false;
};

// Reads `body`: `readRoot(reading, root)` gets the root value of the document (null when the
// root is a scalar, which is already checked) and returns false to refuse it. True when the
// body is JSON within the bounds and readRoot accepted it.
template <class ReadRoot>
bool read(std::string_view body, ReadRoot&& readRoot);

namespace detail {

// The parser and a padded copy of the body (simdjson reads a little past the end), UTF-8
// repaired where needed; nothing when the body is beyond the bound.
struct Prepared {
    simdjson::ondemand::parser* parser = nullptr;
    const char* data = nullptr;
    size_t size = 0;
    size_t capacity = 0;
};
std::optional<Prepared> prepare(std::string_view body);
// Gives back memory that a large body made the parser take.
void release(size_t size);
// Whether the error leaves the rest of the document readable: the value alone is spoilt.
bool spoilsOnlyTheValue(simdjson::error_code error);

}

template <class Each>
bool Reading::elements(Value& value, int depth, Each&& each)
{
    simdjson::ondemand::array array;
    if (value.get_array().get(array) != simdjson::SUCCESS) {
        skip(value, depth);
        return false;
    }
    if (tooDeep(depth))
        return false;
    for (auto element : array) {
        Value item;
        if (!guard(element.get(item)))
            return true;
        each(item, depth + 1);
        if (m_failed)
            return true;
    }
    return true;
}

template <class Each>
bool Reading::members(Value& value, int depth, Each&& each)
{
    simdjson::ondemand::object object;
    if (value.get_object().get(object) != simdjson::SUCCESS) {
        skip(value, depth);
        return false;
    }
    if (tooDeep(depth))
        return false;
    for (auto result : object) {
        simdjson::ondemand::field field;
        if (!guard(std::move(result).get(field)))
            return true;
        // Keys are read in place; only one with an escape is unescaped.
        const char* raw = field.key().raw();
        const char* end = raw;
        while (*end != '"' && *end != '\\')
            ++end;
        std::string_view key(raw, static_cast<size_t>(end - raw));
        if (*end == '\\' && !guard(field.unescaped_key().get(key)))
            return true;
        each(key, field.value(), depth + 1);
        if (m_failed)
            return true;
    }
    return true;
}

template <class ReadRoot>
bool read(std::string_view body, ReadRoot&& readRoot)
{
    const std::optional<detail::Prepared> prepared = detail::prepare(body);
    if (!prepared)
        return false;
    bool accepted = false;
    {
        simdjson::ondemand::document document;
        Reading reading;
        if (prepared->parser->iterate(prepared->data, prepared->size, prepared->capacity).get(document) == simdjson::SUCCESS) {
            simdjson::ondemand::json_type type;
            if (document.type().get(type) != simdjson::SUCCESS) {
                reading.fail();
            } else if (type == simdjson::ondemand::json_type::array || type == simdjson::ondemand::json_type::object) {
                Value root;
                if (document.get_value().get(root) != simdjson::SUCCESS)
                    reading.fail();
                else
                    accepted = readRoot(reading, &root);
            } else {
                reading.checkScalar(document);
                accepted = !reading.failed() && readRoot(reading, static_cast<Value*>(nullptr));
            }
            // Nothing may follow the root value.
            const char* rest = nullptr;
            accepted = accepted && !reading.failed() && document.current_location().get(rest) != simdjson::SUCCESS;
        }
    }
    detail::release(body.size());
    return accepted;
}

}
