#pragma once
// The per-device lock: one holder at a time per file system, across every thread and
// every running instance of the program, so that one device is read sequentially
// instead of by several interleaved readers. An flock on a file named "fernhollow&"
// followed by the device number, in $XDG_RUNTIME_DIR or else the temporary directory.

#include <cstdint>
#include <string>

#include "platform/FileLock.h"

namespace fh {

class CDeviceLock : public CFileLock {
public:
    // The device of the file system that holds path; false when it has no status.
    static bool DeviceOf(const std::string& path, std::uint64_t& device);
    // Where the lock file of a device lives.
    static std::string LockPath(std::uint64_t device);

    // Opens (creating when needed) the device's lock file, on a descriptor of its own, so
    // that locks by other threads of this process exclude this one too.
    bool Open(std::uint64_t device);
};

}  // namespace fh
