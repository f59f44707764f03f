#pragma once
// What a watched folder's events mean, decided once for every front end: a burst of
// events (a download writing thousands of times a second, a thousand files copied in) is
// one refresh of the folder after a short quiet time, and a writer that never pauses
// still gets one now and then; a file that has stopped growing (closed after writing,
// moved in whole, or not written for a few seconds) is due for its check, once the
// refresh has given it its record. It reads no clock and touches no file: the front end
// hands it the watcher's events (platform/FolderWatcher.h) with the time they came, asks
// when it wants to be asked again (NextDue), and then Takes what is due.

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "model/CSortableStringArray.h"
#include "platform/FolderWatcher.h"

namespace fh {

class CFolderModel;

struct CWatchTiming {
    // Events this close together are one burst: the refresh waits for a pause this long.
    std::chrono::milliseconds quiet{150};
    // ... but never longer than this after the first event it has not refreshed for.
    std::chrono::milliseconds longest{1000};
    // A file not written for this long has stopped growing, even though it is still open.
    std::chrono::milliseconds settle{3000};
};

// What is due, each thing handed out once.
struct CWatchStep {
    // The folder changed: refresh the model and rebuild the rows.
    bool refresh = false;
    // A file has stopped growing since the last step: after the refresh, start the checks
    // (WatchCheckQueue) as soon as the worker is idle; a run under way is not cut short.
    bool check = false;
    // The folder was removed, renamed or unmounted: nothing more will come.
    bool folderGone = false;

    bool Any() const { return refresh || check || folderGone; }
};

class CWatchDecision {
public:
    using CClock = std::chrono::steady_clock;
    using CTime = CClock::time_point;

    explicit CWatchDecision(CWatchTiming given = {}) : timing(given) {}

    void Note(const CWatchEvent& event, CTime now);
    // When Take next has something to give; none while nothing waits.
    std::optional<CTime> NextDue() const;
    // What is due at now.
    CWatchStep Take(CTime now);

    // The file (name on disk, exact) is still being written: its check waits.
    bool IsGrowing(const std::string& name) const { return growing.count(name) != 0; }
    std::size_t GrowingCount() const { return growing.size(); }
    const CWatchTiming& Timing() const { return timing; }

private:
    void Changed(CTime now);

    CWatchTiming timing;
    // A change not refreshed for yet: since when, and the last one.
    std::optional<CTime> firstChange;
    CTime lastChange{};
    // Files being written, with their last write.
    std::map<std::string, CTime> growing;
    // A file stopped growing since the last check was asked for.
    bool settled = false;
    // After the kernel dropped events: once the folder is quiet for the settle time, every
    // file is due for its check, since which ones stopped growing cannot be known.
    std::optional<CTime> sweepAt;
    bool gone = false;
};

// A folder watched and its decision together, with the checks a step asked for and not
// yet started: what a folder window or the command line drives. On a Qt event loop:
// a QSocketNotifier on Descriptor() calls ReadEvents; a single-shot timer set to NextDue
// calls Take; after a step's refresh (and whenever the worker ends) StartOwedChecks.
class CWatchedFolder {
public:
    using CTime = CWatchDecision::CTime;

    explicit CWatchedFolder(CWatchTiming given = {}) : decision(given) {}

    // False with the error saved; FolderWatcher's WatchErrorText words it.
    bool Open(const std::string& folder) { return watcher.Open(folder); }
    void Close() { watcher.Close(); }
    int Descriptor() const { return watcher.Descriptor(); }

    // The events that wait, noted at now; false with the error saved when the watcher could
    // not be read (the folder then counts as gone).
    bool ReadEvents(CTime now);
    // Waits for events until the next step is due, at most `most`; false as ReadEvents.
    bool Wait(std::chrono::milliseconds most);
    std::optional<CTime> NextDue() const { return decision.NextDue(); }
    // What is due at now; a step's check becomes owed.
    CWatchStep Take(CTime now);

    // A step asked for checks that have not started yet.
    bool ChecksOwed() const { return checksOwed; }
    void OweChecks() { checksOwed = true; }
    // Starts the owed checks (WatchCheckQueue) unless the worker is still at an earlier
    // run, which is never cut short; call again when it ends. True when they started.
    // Reads the model's lists: only while no refresh runs.
    bool StartOwedChecks(CFolderModel& model);

    CWatchDecision& Decision() { return decision; }

private:
    CFolderWatcher watcher;
    CWatchDecision decision;
    bool checksOwed = false;
};

// The queue for a watched folder's checks: what "&Refresh" queues (StartCrcChecks), less
// the files still being written, which would only be read again once they are whole.
std::unique_ptr<CSortableStringArray> WatchCheckQueue(CFolderModel& model,
                                                      const CWatchDecision& decision);

}  // namespace fh
