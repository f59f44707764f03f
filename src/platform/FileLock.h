#pragma once
// Exclusive flocks held on descriptors of their own, so that a holder in another thread of
// this process excludes this one as a holder in another process does; a lock goes with
// the process that holds it, however that process ends.

#include <chrono>
#include <functional>
#include <string>

namespace fh {

class CFileLock {
public:
    CFileLock() = default;
    ~CFileLock() { Close(); }
    CFileLock(const CFileLock&) = delete;
    CFileLock& operator=(const CFileLock&) = delete;

    // False, with EWOULDBLOCK saved, while another descriptor holds the lock.
    bool TryAcquire();
    // Waits until the lock is held (true) or until waitForStop, called between attempts
    // with the time to wait, returns true (false: given up).
    bool Acquire(const std::function<bool(std::chrono::milliseconds)>& waitForStop);
    void Release();
    void Close();
    bool IsOpen() const { return fd >= 0; }
    bool IsHeld() const { return held; }

protected:
    // Takes the descriptor over; false, with the error saved, for -1.
    bool Adopt(int descriptor);

private:
    int fd = -1;
    bool held = false;
};

// The repair lock of a folder: one repair of a folder at a time, in every running instance
// of the program. An flock on the folder itself, so that nothing is added to the folder.
// While it is free, no repair is writing temporary files there.
class CFolderLock : public CFileLock {
public:
    bool Open(const std::string& folder);
};

}  // namespace fh
