#pragma once

// The app's own files (the saved state, the analytics log, its temporaries), which something
// else may have replaced with a symbolic link to elsewhere, a FIFO or a device.

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace engine {

// Whether a symbolic link standing in a file's place is opened through.
enum class Links { refused, followed };

// Opens `file` with `flags` (O_RDONLY, or O_WRONLY | O_APPEND | O_CREAT, ...; close-on-exec
// is added): never through a symbolic link standing in its place (unless `links` says so),
// never waiting for a FIFO or a device standing there, and only a regular file. The
// descriptor, or -1 (errno ELOOP for a link, ENXIO or EINVAL for a FIFO or a device, or the
// system's reason).
int openOwnFile(const std::filesystem::path& file, int flags, mode_t mode = 0600, Links links = Links::refused);
// Writes all of `bytes` to `fd`; false when the system refused part of them.
bool writeAll(int fd, std::string_view bytes);

// Removes from `folder` the regular files whose names `isTemporary` accepts and that nothing
// has written for `olderThan`: temporaries of writes that ended midway long ago (a crash, a
// kill). Links and other files are left alone.
void removeAbandonedFiles(const std::filesystem::path& folder, const std::function<bool(const std::string& name)>& isTemporary, std::chrono::seconds olderThan);

}
