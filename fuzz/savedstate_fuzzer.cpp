// Starts from an arbitrary data.js: the saved-state reader as the app and kalvo-cli use it
// (loadTable with the defaults, which saves the result back, and the record read from it),
// then reads what it saved once more. Whatever the file holds: no crash, no sanitizer report,
// and the state read back from the saved file is the state that was saved.

#include "app/libs/api/SaveData.h"
#include "app/libs/api/files.h"
#include "engine/platform/Files.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

std::filesystem::path documentsFolder()
{
    const std::filesystem::path base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
    std::string pattern = (base / "kalvo-savedstate-fuzz-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        std::abort();
    return pattern;
}

struct Folder {
    std::filesystem::path path = documentsFolder();
    ~Folder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Folder folder;
    const engine::Files files { .documentsDir = folder.path };
    {
        std::ofstream out(folder.path / "data.js", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const nlohmann::json defaults = kalvo::toJson(kalvo::SaveData {});
    const kalvo::SaveData first = kalvo::saveDataFromJson(kalvo::files::loadTable(files, defaults, "data.js"));
    const nlohmann::json saved = kalvo::toJson(first);
    if (!kalvo::files::saveTable(files, saved, "data.js"))
        return 0;
    const kalvo::SaveData second = kalvo::saveDataFromJson(kalvo::files::loadTable(files, defaults, "data.js"));
    if (kalvo::toJson(second) != saved)
        std::abort();
    return 0;
}
