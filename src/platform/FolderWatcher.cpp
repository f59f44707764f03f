/*
 * Turns the kernel's raw inotify records for watched folders into CWatchEvent entries. Start makes
 * one descriptor, AddFolder hangs watches on it, and ReadEvents drains it until nothing is queued;
 * Wait merely puts a poll before that drain. Since the watches share the descriptor, Close ends
 * them all together and their ids mean nothing afterwards. Failed system calls leave their code in
 * the calling thread's last error.
 */
#include "platform/FolderWatcher.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/LastError.h"

namespace fh {

namespace {

// IN_ONLYDIR makes adding a path that is no folder fail, and IN_EXCL_UNLINK silences files already
// unlinked but still open. Overflow, unmount and IN_IGNORED are reported by the kernel unasked, so
// they are not listed although ReadEvents handles them.
constexpr std::uint32_t kWatchedEvents = IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM |
                                         IN_MOVED_TO | IN_DELETE | IN_ATTRIB | IN_DELETE_SELF |
                                         IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK;

// A burst of thousands of events is read in few calls.
constexpr std::size_t kReadBytes = 64 * 1024;

}  // namespace

bool CFolderWatcher::Start() {
    if (fd >= 0) return true;
    // ReadEvents reads until EAGAIN; without IN_NONBLOCK its last read would hang on an empty
    // queue.
    fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    return fd >= 0 || FailWithErrno();
}

int CFolderWatcher::AddFolder(const std::string& folder) {
    if (!Start()) return -1;
    const int id = ::inotify_add_watch(fd, folder.c_str(), kWatchedEvents);
    if (id < 0) FailWithErrno();
    return id;
}

void CFolderWatcher::RemoveFolder(int id) {
    // The result is not looked at: the kernel may already have dropped the watch along with its
    // folder. A removal that succeeds queues an IN_IGNORED, which ReadEvents skips.
    if (fd >= 0 && id >= 0) ::inotify_rm_watch(fd, id);
}

bool CFolderWatcher::Open(const std::string& folder) {
    // This also drops folders added earlier with AddFolder, not just the one opened before.
    Close();
    watch = AddFolder(folder);
    if (watch >= 0) return true;
    const int code = LastErrorCode();
    // Start may have succeeded before the watch failed, so the descriptor is given up too and
    // IsOpen is false after a failed Open.
    Close();
    SetLastErrorCode(code);
    return false;
}

void CFolderWatcher::Close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
    watch = -1;
}

bool CFolderWatcher::ReadEvents(std::vector<CWatchEvent>& events) {
    if (fd < 0) {
        SetLastErrorCode(EBADF);
        return false;
    }
    // A read fails with EINVAL when the next event does not fit, so the buffer must hold at least
    // a header and the longest name.
    alignas(struct inotify_event) char buffer[kReadBytes];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            // The normal way out: the queue is empty. Events appended by earlier rounds stay in
            // the list, also when a later read fails.
            if (errno == EAGAIN) return true;
            return FailWithErrno();
        }
        if (got == 0) return true;
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(struct inotify_event)) <= got;) {
            struct inotify_event header;
            std::memcpy(&header, buffer + at, sizeof header);
            const char* nameStart = buffer + at + sizeof header;
            // Advanced before the event is judged, so that each continue below lands on the next
            // one. A 16-byte header with "a.txt" padded to 16 bytes moves at by 32.
            at += static_cast<ssize_t>(sizeof header + header.len);
            if (at > got) break;  // never so: the kernel hands whole events
            CWatchEvent event;
            event.folder = header.wd;
            event.cookie = header.cookie;
            event.isDirectory = (header.mask & IN_ISDIR) != 0;
            // The name is padded with NULs to the length given.
            if (header.len > 0) event.name.assign(nameStart, ::strnlen(nameStart, header.len));
            const std::uint32_t mask = header.mask;
            if (mask & IN_Q_OVERFLOW) {
                events.push_back({EWatchEventKind::overflow, -1, {}, 0, false});
                continue;
            }
            if (mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) {
                events.push_back({EWatchEventKind::folderGone, header.wd, {}, 0, false});
                continue;
            }
            if (mask & IN_IGNORED) continue;  // follows the folder's going, told above
            // One event may carry several bits only for IN_ISDIR; each kind on its own.
            const struct {
                std::uint32_t bit;
                EWatchEventKind kind;
            } kinds[] = {
                {IN_CREATE, EWatchEventKind::created},
                {IN_MOVED_TO, EWatchEventKind::movedIn},
                {IN_MODIFY, EWatchEventKind::modified},
                {IN_ATTRIB, EWatchEventKind::attributes},
                {IN_CLOSE_WRITE, EWatchEventKind::closedWrite},
                {IN_MOVED_FROM, EWatchEventKind::movedOut},
                {IN_DELETE, EWatchEventKind::removed},
            };
            for (const auto& [bit, kind] : kinds) {
                if (!(mask & bit)) continue;
                event.kind = kind;
                events.push_back(event);
            }
        }
    }
}

bool CFolderWatcher::Wait(std::chrono::milliseconds timeout, std::vector<CWatchEvent>& events) {
    if (fd < 0) {
        SetLastErrorCode(EBADF);
        return false;
    }
    struct pollfd waiting {
        fd, POLLIN, 0
    };
    // A timeout of zero only looks; a negative one makes poll wait without limit.
    const int ready = ::poll(&waiting, 1, static_cast<int>(timeout.count()));
    if (ready < 0) return errno == EINTR ? true : FailWithErrno();
    if (ready == 0) return true;
    return ReadEvents(events);
}

std::string CFolderWatcher::WatchErrorText(int code) {
    // inotify says ENOSPC for the user's watches used up, and EMFILE for its instances.
    if (code == ENOSPC)
        return "the limit of watched folders is reached (fs.inotify.max_user_watches)";
    if (code == EMFILE)
        return "the limit of watching programs is reached (fs.inotify.max_user_instances)";
    return SystemErrorText(code);
}

}  // namespace fh
