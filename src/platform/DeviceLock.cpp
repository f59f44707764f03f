#include "platform/DeviceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/LastError.h"

namespace fh {

namespace {

// How long a waiting worker sleeps between attempts; a stop ends the sleep at once.
constexpr std::chrono::milliseconds kRetryInterval{20};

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
    Close();
    const std::string path = LockPath(device);
    // Read-only is enough for flock, and lets users share a lock file that another user
    // created in a common temporary directory. O_NOFOLLOW: a link planted there must not
    // make us create or open a file elsewhere.
    fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return FailWithErrno();
    return true;
}

bool CDeviceLock::TryAcquire() {
    if (fd < 0) return false;
    if (held) return true;
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EINTR) return FailWithErrno();
    }
    held = true;
    return true;
}

bool CDeviceLock::Acquire(const std::function<bool(std::chrono::milliseconds)>& waitForStop) {
    while (!TryAcquire()) {
        if (fd < 0 || LastErrorCode() != EWOULDBLOCK) return false;
        if (waitForStop(kRetryInterval)) return false;
    }
    return true;
}

void CDeviceLock::Release() {
    if (held) ::flock(fd, LOCK_UN);
    held = false;
}

void CDeviceLock::Close() {
    Release();
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace fh
