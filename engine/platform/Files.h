#pragma once

#include <filesystem>
#include <string>

namespace engine {

// Where a file name is looked up: the app's pictures and sounds, its private persistent
// storage, or the temporary directory that the system may clear.
enum class BaseDir { resource, documents, temporary };

struct Files {
    std::filesystem::path resourceDir;
    std::filesystem::path documentsDir;
    std::filesystem::path temporaryDir;

    std::filesystem::path path(const std::string& name, BaseDir base = BaseDir::resource) const
    {
        switch (base) {
        case BaseDir::documents: return documentsDir / name;
        case BaseDir::temporary: return temporaryDir / name;
        case BaseDir::resource: break;
        }
        return resourceDir / name;
    }
};

}
