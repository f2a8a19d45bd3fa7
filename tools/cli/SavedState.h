#pragma once

// The app's saved state as kalvo-cli uses it: the saved boxes, and a box named by the user.

#include "app/libs/api/SaveData.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace kalvo::cli {

// The saved state in `documents`, read without writing anything back; the defaults when there
// is none or it is not a JSON object.
SaveData readSavedState(const std::filesystem::path& documents);
// The saved state as the app loads it ("data.js" gains the members it lacks, and is saved).
SaveData loadSavedState(const std::filesystem::path& documents);

// An advisory lock on the documents folder (made if missing), held for the object's life: a
// run that reads the saved state, changes it and writes it back holds it throughout, so that
// two runs on one folder never write over each other's changes. A second run waits for the
// first one, after calling `onWait`. Without a folder that can be opened, nothing is locked
// (the save then fails as it would).
class SavedStateLock {
public:
    SavedStateLock(const std::filesystem::path& documents, const std::function<void()>& onWait);
    ~SavedStateLock();
    SavedStateLock(const SavedStateLock&) = delete;
    SavedStateLock& operator=(const SavedStateLock&) = delete;

private:
    int m_fd = -1;
};

struct ResolvedBox {
    std::string address; // HOST or HOST:PORT
    std::string label;   // for messages: "box 127.0.0.2", "box Salon (192.168.1.20)"
};
// ADDRESS as given: the name of a saved box (the user's own word wins), else a HOST[:PORT].
// Nothing, with the reason in `error`, when it is neither or names no usable address.
std::optional<ResolvedBox> resolveBox(const std::string& given, const SaveData& saved, std::string& error);

}
