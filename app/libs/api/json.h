#pragma once

// Reading JSON that comes from the network: whatever the bytes, these never throw and never
// crash. A value of the wrong type reads as absent.

#include "engine/net/Http.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kalvo::json {

using Json = nlohmann::json;

// Deeper nesting than this is not a reply of the box or of the content server.
inline constexpr int maxDepth = 64;

// The decoded body, or nothing when it is not JSON or nests deeper than maxDepth.
std::optional<Json> decode(std::string_view body);
// The decoded body of a reply; nothing also when there was no reply or its body was too large.
std::optional<Json> decode(const engine::HttpReply& reply);

// Members of an object, read by type; nothing when `object` is not an object, lacks the
// member, or the member has another type.
std::optional<std::string> text(const Json& object, std::string_view name);
std::optional<bool> flag(const Json& object, std::string_view name);
// A whole number: an integer, or a finite number without fraction, within int64_t.
std::optional<int64_t> whole(const Json& object, std::string_view name);
std::optional<int64_t> whole(const Json& value);
// A text, or a whole number as its decimal digits (ids that boxes write either way).
std::optional<std::string> textOrWhole(const Json& object, std::string_view name);
// The member itself, whatever its type; null when absent.
const Json* member(const Json& object, std::string_view name);

}
