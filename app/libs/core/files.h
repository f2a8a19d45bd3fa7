#pragma once

#include "engine/platform/Files.h"

#include <nlohmann/json.hpp>

#include <string>

namespace kalvo::files {

// Writes `record` as JSON to the file `name` in the documents directory. The document goes to
// a new file first, which then replaces the old one in one step, so a crash or power loss
// during a save leaves the previous document whole. Returns false when it cannot be written
// (the previous document then stays as it was).
bool saveTable(const engine::Files& files, const nlohmann::json& record, const std::string& name);

// The record stored in `name` in the documents directory, with every top-level member of
// `defaults` that it lacks copied in, saved back at once; `defaults` itself when there is no
// such file, or when it does not hold a JSON object (the next save then replaces it).
nlohmann::json loadTable(const engine::Files& files, const nlohmann::json& defaults, const std::string& name);

}
