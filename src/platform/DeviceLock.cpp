#include "platform/DeviceLock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/LastError.h"

namespace fh {

namespace {

std::string LockFolder() {
    for (const char* variable : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
        const char* value = std::getenv(variable);
        if (value && *value) {
            std::string folder(value);
            if (folder.back() != '/') folder += '/';
            return folder;
        }
    }
    return "/tmp/";
}

}  // namespace

bool CDeviceLock::DeviceOf(const std::string& path, std::uint64_t& device) {
    struct stat st;
    if (::stat(path.empty() ? "." : path.c_str(), &st) != 0) return FailWithErrno();
    device = static_cast<std::uint64_t>(st.st_dev);
    return true;
}

std::string CDeviceLock::LockPath(std::uint64_t device) {
    return LockFolder() + "fernhollow&" + std::to_string(device);
}

bool CDeviceLock::Open(std::uint64_t device) {
    const std::string path = LockPath(device);
    // Read-only is enough for flock, and lets users share a lock file that another user
    // created in a common temporary directory. O_NOFOLLOW: a link planted there must not
    // make us create or open a file elsewhere.
    return Adopt(::open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644));
}

}  // namespace fh
