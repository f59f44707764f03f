#pragma once
// What happens in one folder, as the kernel tells it (inotify): names that appear, are
// written, closed after writing, renamed, removed or changed in their attributes, and the
// folder itself going. It only reads and translates the events; what they mean for the
// folder's rows and checks is decided in the core (model/WatchDecision.h). A front end
// with an event loop watches Descriptor() (Qt: a QSocketNotifier, read side) and calls
// ReadEvents when it is readable; the command line calls Wait.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace fh {

enum class EWatchEventKind {
    created,      // a name appeared (IN_CREATE)
    modified,     // a file was written (IN_MODIFY)
    closedWrite,  // a file open for writing was closed (IN_CLOSE_WRITE)
    movedOut,     // renamed away from the name, or out of the folder (IN_MOVED_FROM)
    movedIn,      // renamed to the name, or into the folder (IN_MOVED_TO)
    removed,      // the name was deleted (IN_DELETE)
    attributes,   // mode, times, links (IN_ATTRIB): readability may have changed
    folderGone,   // the folder itself was removed or renamed, or its file system unmounted
    overflow,     // the kernel dropped events: only a full look tells what changed
};

struct CWatchEvent {
    EWatchEventKind kind = EWatchEventKind::modified;
    // Which watched folder (AddFolder's id); for overflow -1: it may concern any of them.
    int folder = -1;
    std::string name;  // within the folder; empty for folderGone and overflow
    // Pairs the movedOut and movedIn of one rename within the folder; 0 otherwise.
    std::uint32_t cookie = 0;
    bool isDirectory = false;
};

class CFolderWatcher {
public:
    CFolderWatcher() = default;
    ~CFolderWatcher() { Close(); }
    CFolderWatcher(const CFolderWatcher&) = delete;
    CFolderWatcher& operator=(const CFolderWatcher&) = delete;

    // Starts watching the folder; false with the error saved (LastError.h) when it cannot
    // be watched: no such folder, no permission, or the user's limit of watches reached
    // (ENOSPC, which SystemErrorText words as a full disk: WatchErrorText says it right).
    bool Open(const std::string& folder);
    void Close();
    bool IsOpen() const { return fd >= 0; }

    // Many folders on one descriptor (a library of folders: each process has few
    // descriptors of this kind). Start makes the descriptor (Open does it too); AddFolder
    // gives the folder's id for its events, -1 with the error saved; the folder Open
    // watches has the id FolderId. A folder added twice keeps its id.
    bool Start();
    int AddFolder(const std::string& folder);
    // Stops watching it; its events already read may still come.
    void RemoveFolder(int id);
    int FolderId() const { return watch; }

    // Readable (poll, select, QSocketNotifier) when events wait; -1 when not open.
    int Descriptor() const { return fd; }

    // Appends the events waiting, without blocking; false with the error saved when the
    // descriptor could not be read. After folderGone nothing more comes.
    bool ReadEvents(std::vector<CWatchEvent>& events);

    // Waits at most timeout for events and appends them. False with the error saved when
    // the wait or the read failed; an interrupted wait (a signal) returns true, with
    // nothing appended.
    bool Wait(std::chrono::milliseconds timeout, std::vector<CWatchEvent>& events);

    // The message for an Open that failed with the error code given.
    static std::string WatchErrorText(int code);

private:
    int fd = -1;
    int watch = -1;
};

}  // namespace fh
