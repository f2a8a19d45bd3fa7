#pragma once

#include "engine/platform/Files.h"

#include <nlohmann/json.hpp>

#include <string>

namespace kalvo::files {

// Writes `record` as JSON to the file `name` in the documents directory. The document goes to
// a new file first, which then replaces the old one in one step, so a crash or power loss
// during a save leaves the previous document whole. Returns false when it cannot be written
// (the previous document then stays as it was), with the system's reason in `failure` when
// one is given. A save killed midway leaves at most a temporary file beside the document;
// loadTable clears those that are old.
bool saveTable(const engine::Files& files, const nlohmann::json& record, const std::string& name, std::string* failure = nullptr);

// A stored document is read only within these bounds, the same as for the replies of the box:
// beyond them it is unreadable, like any corrupt document.
inline constexpr size_t maxDocumentBytes = 32u << 20;
inline constexpr int maxDocumentDepth = 64;

// The JSON stored in `name` in the documents directory, as it is; a discarded value when there
// is no such file, it is not a regular file (a link, a FIFO or a device planted there is never
// followed nor waited for), or it is not JSON within the bounds above.
nlohmann::json readTable(const engine::Files& files, const std::string& name);

// The record stored in `name` in the documents directory, with every top-level member of
// `defaults` that it lacks copied in, saved back at once; `defaults` itself when readTable
// finds no document or one that does not hold a JSON object (the next save then replaces it). Temporary files of saves into `name` that ended midway long ago (a crash, a
// kill) are removed.
nlohmann::json loadTable(const engine::Files& files, const nlohmann::json& defaults, const std::string& name);

}
