#include "tools/cli/SavedState.h"

#include "app/libs/core/files.h"
#include "tools/cli/Values.h"

#include <fstream>
#include <sstream>

namespace kalvo::cli {

SaveData readSavedState(const std::filesystem::path& documents)
{
    std::ifstream in(documents / "data.js", std::ios::binary);
    if (!in)
        return {};
    std::stringstream contents;
    contents << in.rdbuf();
    return saveDataFromJson(nlohmann::json::parse(contents.str(), nullptr, false));
}

SaveData loadSavedState(const std::filesystem::path& documents)
{
    const engine::Files files { .documentsDir = documents };
    return saveDataFromJson(files::loadTable(files, toJson(SaveData {}), "data.js"));
}

std::optional<ResolvedBox> resolveBox(const std::string& given, const SaveData& saved, std::string& error)
{
    const BoxEntry* named = nullptr;
    for (const BoxEntry& entry : saved.stbList) {
        if (entry.name != given)
            continue;
        if (named && named->ip != entry.ip) {
            error = "two saved boxes are named \"" + given + "\" (" + named->ip + " and " + entry.ip + "): give the address";
            return std::nullopt;
        }
        named = &entry;
    }
    if (named) {
        if (!isHostAndPort(named->ip)) {
            error = "the saved box \"" + given + "\" has the address \"" + named->ip + "\", which is not HOST or HOST:PORT";
            return std::nullopt;
        }
        const std::string label = named->ip == given ? "box " + given : "box " + given + " (" + named->ip + ")";
        return ResolvedBox { named->ip, label };
    }
    if (given == noBoxAddress) {
        error = std::string(noBoxAddress) + " stands for no box: give a box's address";
        return std::nullopt;
    }
    if (!isHostAndPort(given)) {
        error = "\"" + given + "\" is neither a box address (HOST or HOST:PORT) nor the name of a saved box";
        return std::nullopt;
    }
    return ResolvedBox { given, "box " + given };
}

}
