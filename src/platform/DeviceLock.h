#pragma once
// The per-device lock: one holder at a time per file system, across every thread and
// every running instance of the program, so that one device is read sequentially
// instead of by several interleaved readers. An flock on a file named "fernhollow&"
// followed by the device number, in $XDG_RUNTIME_DIR or else the temporary directory.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace fh {

class CDeviceLock {
public:
    CDeviceLock() = default;
    ~CDeviceLock() { Close(); }
    CDeviceLock(const CDeviceLock&) = delete;
    CDeviceLock& operator=(const CDeviceLock&) = delete;

    // The device of the file system that holds path; false when it has no status.
    static bool DeviceOf(const std::string& path, std::uint64_t& device);
    // Where the lock file of a device lives.
    static std::string LockPath(std::uint64_t device);

    // Opens (creating when needed) the device's lock file, on a descriptor of its own, so
    // that locks by other threads of this process exclude this one too.
    bool Open(std::uint64_t device);
    bool TryAcquire();
    // Waits until the lock is held (true) or until waitForStop, called between attempts
    // with the time to wait, returns true (false: given up).
    bool Acquire(const std::function<bool(std::chrono::milliseconds)>& waitForStop);
    void Release();
    void Close();
    bool IsOpen() const { return fd >= 0; }
    bool IsHeld() const { return held; }

private:
    int fd = -1;
    bool held = false;
};

}  // namespace fh
