/*
 * Keeps one descriptor together with a flag that mirrors whether its flock is held. An Open passes
 * a new descriptor to Adopt, which first closes the former one and so drops its lock; Acquire then
 * polls TryAcquire, sleeping through the caller's waitForStop.
 */
#include "platform/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/LastError.h"

namespace fh {

namespace {

// How long a waiter sleeps between attempts; a stop ends the sleep at once.
constexpr std::chrono::milliseconds kRetryInterval{20};

}  // namespace

bool CFileLock::Adopt(int descriptor) {
    Close();
    if (descriptor < 0) return FailWithErrno();
    fd = descriptor;
    return true;
}

bool CFileLock::TryAcquire() {
    if (fd < 0) return false;
    if (held) return true;
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EINTR) return FailWithErrno();
    }
    held = true;
    return true;
}

bool CFileLock::Acquire(const std::function<bool(std::chrono::milliseconds)>& waitForStop) {
    while (!TryAcquire()) {
        // The descriptor is tested first because TryAcquire saves no error without one, and the
        // code read here would be stale.
        if (fd < 0 || LastErrorCode() != EWOULDBLOCK) return false;
        if (waitForStop(kRetryInterval)) return false;
    }
    return true;
}

void CFileLock::Release() {
    if (held) ::flock(fd, LOCK_UN);
    held = false;
}

void CFileLock::Close() {
    Release();
    if (fd >= 0) ::close(fd);
    fd = -1;
}

bool CFolderLock::Open(const std::string& folder) {
    return Adopt(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

}  // namespace fh
