#include "sim/Resources.h"

#include <system_error>
#include <vector>

namespace sim {

namespace {

// The click sound and the art folder stand for the rest: a folder that has them is the
// assets' (a single picture missing is reported where it is drawn).
bool holdsAssets(const std::filesystem::path& dir)
{
    std::error_code error;
    return std::filesystem::is_regular_file(dir / "Audio/Tock.wav", error) && std::filesystem::is_directory(dir / "art", error);
}

std::filesystem::path programFolder()
{
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::current_path(error) : program.parent_path();
}

}

std::optional<std::filesystem::path> findAssets(const std::filesystem::path& given, std::string& error)
{
    if (!given.empty()) {
        if (holdsAssets(given))
            return given;
        error = "the app's pictures and sounds are not in " + given.string();
        return std::nullopt;
    }
    const std::filesystem::path beside = programFolder();
    const std::vector<std::filesystem::path> folders { (beside / KALVO_INSTALLED_ASSETS).lexically_normal(), (beside / KALVO_BUILT_ASSETS).lexically_normal() };
    for (const auto& folder : folders) {
        if (holdsAssets(folder))
            return folder;
    }
    error = "the app's pictures and sounds are missing: neither " + folders[0].string() + " nor " + folders[1].string()
        + " holds them (reinstall the package, or build the art: cmake --build build --target art)";
    return std::nullopt;
}

}
