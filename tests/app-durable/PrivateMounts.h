#pragma once

// A private mount namespace for this process, so that a test can mount a small tmpfs over a
// folder of its own (a full disk) or make one read-only; the mounts vanish with the process.
// As root it only unshares the mounts; otherwise it enters a user namespace in which the user
// is root first (which needs unprivileged user namespaces). False where neither works.

#include <fcntl.h>
#include <fstream>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <unistd.h>

namespace durable {

inline bool privateMounts()
{
    static const bool entered = [] {
        if (::unshare(CLONE_NEWNS) != 0) {
            const uid_t uid = ::getuid();
            const gid_t gid = ::getgid();
            if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
                return false;
            std::ofstream("/proc/self/setgroups") << "deny";
            std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
            std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
        }
        return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    }();
    return entered;
}

// A tmpfs of `bytes` over `folder` (which stays as it is underneath).
inline bool mountSmallDisk(const std::string& folder, size_t bytes)
{
    return ::mount("tmpfs", folder.c_str(), "tmpfs", 0, ("size=" + std::to_string(bytes)).c_str()) == 0;
}
inline bool remountReadOnly(const std::string& folder) { return ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0; }
inline void unmount(const std::string& folder) { ::umount2(folder.c_str(), MNT_DETACH); }

// Writes into `folder` until the disk is full; the filler's path.
inline std::string fill(const std::string& folder)
{
    const std::string filler = folder + "/filler";
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const std::string block(4096, 'x');
    while (fd >= 0 && ::write(fd, block.data(), block.size()) > 0) {
    }
    // The last bytes a page could not hold.
    while (fd >= 0 && ::write(fd, block.data(), 1) > 0) {
    }
    if (fd >= 0)
        ::close(fd);
    return filler;
}

}
