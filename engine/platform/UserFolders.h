#pragma once

#include <filesystem>

namespace engine {

// The desktop's per-user folders, shared by every program that works on the app's state:
// $XDG_DATA_HOME/kalvo-pilot (else ~/.local/share/kalvo-pilot) for the documents, and
// $TMPDIR/kalvo-pilot-<uid> for the temporary files.
std::filesystem::path defaultDocumentsDir();
std::filesystem::path defaultTemporaryDir();

}
