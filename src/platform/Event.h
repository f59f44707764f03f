#pragma once
// A manual-reset event: stays signalled until Reset, and releases every waiter while set.

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace fh {

class CManualResetEvent {
public:
    explicit CManualResetEvent(bool initiallySet) : signalled(initiallySet) {}

    void Set() {
        {
            std::lock_guard lock(mutex);
            signalled = true;
        }
        changed.notify_all();
    }
    void Reset() {
        std::lock_guard lock(mutex);
        signalled = false;
    }
    // True when the event was set within the time.
    bool WaitFor(std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, timeout, [this] { return signalled; });
    }
    bool IsSet() {
        std::lock_guard lock(mutex);
        return signalled;
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool signalled;
};

}  // namespace fh
