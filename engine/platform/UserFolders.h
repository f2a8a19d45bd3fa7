#pragma once

#include <filesystem>

namespace engine {

// The desktop's per-user folders, shared by every program that works on the app's state:
// $XDG_DATA_HOME/kalvo-pilot (else ~/.local/share/kalvo-pilot) for the documents, and
// $XDG_CACHE_HOME/kalvo-pilot (else ~/.cache/kalvo-pilot) for the temporary files. Without a
// home, the temporary files go to $TMPDIR/kalvo-pilot-<uid>, made private to this user; when
// that name is taken by anyone else (or is a link), to a fresh private folder instead.
std::filesystem::path defaultDocumentsDir();
std::filesystem::path defaultTemporaryDir();

}
