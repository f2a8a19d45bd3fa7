#include "app/libs/core/files.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace kalvo::files {

namespace {

bool writeAll(int fd, const std::string& bytes)
{
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        written += static_cast<size_t>(n);
    }
    return true;
}

// Makes the rename itself durable.
void syncDirectory(const std::filesystem::path& directory)
{
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

}

bool saveTable(const engine::Files& files, const nlohmann::json& record, const std::string& name)
{
    const std::filesystem::path target = files.path(name, engine::BaseDir::documents);
    std::filesystem::path temporary = target;
    temporary += ".saving";

    // Invalid UTF-8 in a text becomes U+FFFD instead of failing the whole save.
    const std::string bytes = record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool written = writeAll(fd, bytes) && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || std::rename(temporary.c_str(), target.c_str()) != 0) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return false;
    }
    syncDirectory(target.parent_path());
    return true;
}

nlohmann::json loadTable(const engine::Files& files, const nlohmann::json& defaults, const std::string& name)
{
    std::ifstream in(files.path(name, engine::BaseDir::documents), std::ios::binary);
    if (!in)
        return defaults;
    std::stringstream contents;
    contents << in.rdbuf();
    nlohmann::json stored = nlohmann::json::parse(contents.str(), nullptr, false);
    if (stored.is_discarded() || !stored.is_object())
        return defaults;

    if (defaults.is_object()) {
        for (auto it = defaults.begin(); it != defaults.end(); ++it) {
            // Only missing top-level members are filled in; json values copy deeply.
            if (!stored.contains(it.key()))
                stored[it.key()] = it.value();
        }
    }
    saveTable(files, stored, name);
    return stored;
}

}
