#include "engine/platform/UserFolders.h"

#include <cstdlib>
#include <string>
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

std::filesystem::path defaultTemporaryDir()
{
    return std::filesystem::temp_directory_path() / ("kalvo-pilot-" + std::to_string(getuid()));
}

}
