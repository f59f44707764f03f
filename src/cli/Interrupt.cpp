#include "cli/Interrupt.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/Files.h"

namespace fh::cli {

namespace {

// The handler only writes the signal's number into a pipe; the watching thread does the
// rest, where locks and allocation are allowed.
int pipeEnds[2] = {-1, -1};
std::atomic<int> firstSignal{0};
std::atomic<bool> stopAccepted{false};

std::mutex targetLock;
CVDisk* target = nullptr;             // guarded by targetLock
CStopSignal* targetSignal = nullptr;  // likewise

void OnSignal(int number) {
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const ssize_t written = ::write(pipeEnds[1], &byte, 1);
    errno = saved;
}

void Watch() {
    for (;;) {
        unsigned char byte = 0;
        const ssize_t n = ::read(pipeEnds[0], &byte, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || byte == 0) return;  // the pipe closed, or the process is ending
        int expected = 0;
        if (firstSignal.compare_exchange_strong(expected, byte)) {
            std::lock_guard lock(targetLock);
            if (target) target->RequestStop();
            if (targetSignal) targetSignal->RequestStop();
            continue;
        }
        // A second signal: no waiting for anything.
        RemoveOpenTemporaries();
        ::_exit(128 + firstSignal.load());
    }
}

std::thread watcher;
std::vector<int> handled;  // the signals whose handler is ours

}  // namespace

CInterruptWatch::CInterruptWatch() {
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) return;
    try {
        watcher = std::thread(Watch);
    } catch (...) {
        return;
    }
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // Reads and writes go on after the handler; the steps look at the stop flag.
    action.sa_flags = SA_RESTART;
    for (const int number : {SIGINT, SIGTERM}) {
        // A signal the caller ignores stays ignored: a shell runs background commands
        // with SIGINT ignored so that Ctrl+C does not reach them.
        struct sigaction old {};
        if (::sigaction(number, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        ::sigaction(number, &action, nullptr);
        handled.push_back(number);
    }
}

CInterruptWatch::~CInterruptWatch() {
    if (!watcher.joinable()) return;
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int number : handled) ::sigaction(number, &action, nullptr);
    const unsigned char end = 0;
    [[maybe_unused]] const ssize_t written = ::write(pipeEnds[1], &end, 1);
    watcher.join();
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
}

int CInterruptWatch::Signal() {
    return firstSignal.load();
}

void CInterruptWatch::AcceptStop() {
    stopAccepted.store(true);
}

bool CInterruptWatch::StopAccepted() {
    return stopAccepted.load();
}

CStopTarget::CStopTarget(CVDisk& document) {
    std::lock_guard lock(targetLock);
    target = &document;
    // A signal that came before the folder was opened stops it from the start.
    if (firstSignal.load() != 0) document.RequestStop();
}

CStopTarget::CStopTarget(CStopSignal& signal) {
    std::lock_guard lock(targetLock);
    targetSignal = &signal;
    if (firstSignal.load() != 0) signal.RequestStop();
}

CStopTarget::~CStopTarget() {
    std::lock_guard lock(targetLock);
    target = nullptr;
    targetSignal = nullptr;
}

}  // namespace fh::cli
