#include "engine/platform/UserFolders.h"

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace engine {

std::filesystem::path defaultDocumentsDir()
{
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/')
        return std::filesystem::path(data) / "kalvo-pilot";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".local/share/kalvo-pilot";
    return defaultTemporaryDir() / "documents";
}

namespace {

// Whether `dir` exists, or could be made, as a folder of this user's that no one else writes.
bool isPrivateFolder(const std::filesystem::path& dir)
{
    ::mkdir(dir.c_str(), 0700);
    struct stat info {};
    if (::lstat(dir.c_str(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}

std::filesystem::path defaultTemporaryDir()
{
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && *cache == '/')
        return std::filesystem::path(cache) / "kalvo-pilot";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".cache/kalvo-pilot";
    // A shared temporary folder: someone else may have made the name first, to read or
    // replace what we cache there.
    const auto shared = std::filesystem::temp_directory_path() / ("kalvo-pilot-" + std::to_string(::getuid()));
    if (isPrivateFolder(shared))
        return shared;
    std::string pattern = (std::filesystem::temp_directory_path() / "kalvo-pilot-XXXXXX").string();
    if (::mkdtemp(pattern.data()))
        return pattern;
    return shared;
}

}
