#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace sim {

// The folder of the app's built pictures and sounds (its resource folder): `given` when it is
// not empty, else the first that holds them of the installed layout beside the program
// (BIN/../share/kalvo-pilot) and the build tree's (build/sim/../assets). Unset, with `error`
// saying which folders were looked in, when the folder does not hold them.
std::optional<std::filesystem::path> findAssets(const std::filesystem::path& given, std::string& error);

}
