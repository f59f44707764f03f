#pragma once
// A tree of download folders as one unit: the walk that finds every folder under a root
// holding a volume, an SFV file or a PAR set, and the scan that judges them all
// (FolderJudgement.h), folders on different devices at the same time, a bounded number of
// folder models alive at once.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>

#include "tools/core/FolderJudgement.h"

namespace fh {

// Whether a file name makes its folder one the walk reports: a RAR or split volume, an SFV
// file, a PAR or PAR2 file (any case).
bool IsArchiveSetName(const std::string& name);

// Unlimited depth.
inline constexpr int kAnyDepth = -1;

struct CFoundFolder {
    std::string path;      // the root as given, then the relative path ("root", "root/a/b")
    std::string relative;  // "" for the root itself, else "a/b"
    std::uint64_t device = 0;
};

// Walks the tree under root (the root at depth 0, its subfolders at 1, ... down to
// maxDepth), in name order, calling found for each folder that holds a file IsArchiveSetName
// claims and problem for each folder that cannot be read (the walk goes on). A symbolic
// link to a folder is followed only when it leads to a folder inside the root that the
// walk has not been in: nothing outside the root is read, and no folder twice. False, with
// the reason in error, when the root itself is not a folder that can be read; it stops
// early (true) on the stop.
bool WalkTree(const std::string& root, int maxDepth,
              const std::function<void(const CFoundFolder&)>& found,
              const std::function<void(const std::string& path, const std::string& error)>& problem,
              const CStopSignal& stop, std::string& error);

// The folders found and not judged yet, by device, and which one is judged next: of the
// devices with folders waiting and below their share of the models (maxRunning over the
// devices seen), the one with the fewest being judged. A slow disk thus holds its own share
// only, and the other disks' folders go on. Not thread-safe: the scan holds its lock.
class CDeviceQueues {
public:
    explicit CDeviceQueues(std::size_t models) : maxRunning(models) {}

    void Add(CFoundFolder folder);
    // False when no folder may start now (none waiting, or every share taken).
    bool Take(CFoundFolder& folder);
    // A folder of the device taken before is judged.
    void Done(std::uint64_t device);
    bool AnyWaiting() const;
    std::size_t Running() const { return running; }

private:
    struct CDevice {
        std::deque<CFoundFolder> waiting;
        std::size_t running = 0;
    };
    std::size_t maxRunning;
    std::size_t running = 0;
    std::map<std::uint64_t, CDevice> devices;
};

struct CScanOptions {
    CJudgeOptions judge;
    int maxDepth = kAnyDepth;
    // Folder models alive at once; 0: chosen from the cores (two per core, 4 to 16).
    std::size_t maxModels = 0;
};

// What a scan tells, one call at a time (the scan serialises them), from its threads:
// copy what is needed and hand it to the thread that shows it.
class CScanObserver {
public:
    virtual ~CScanObserver() = default;
    // The walk found a folder: `found` so far.
    virtual void FolderFound(const CFoundFolder& folder, std::size_t found) {
        (void)folder, (void)found;
    }
    // A folder of the tree cannot be read; the walk went on.
    virtual void WalkProblem(const std::string& path, const std::string& error) {
        (void)path, (void)error;
    }
    // The walk is over: every folder to judge is found.
    virtual void WalkDone(std::size_t found) { (void)found; }
    // A folder's judgement, in the order judgements end (folders on a fast disk do not
    // wait for those on a slow one).
    virtual void FolderJudged(const CFolderJudgement& judgement) = 0;
    // Bytes read by the checks, in all folders.
    virtual void BytesChecked(std::uint64_t bytes) { (void)bytes; }
    // The checks queued in a folder about to be read.
    virtual void ChecksQueued(std::size_t files, std::uint64_t bytes) { (void)files, (void)bytes; }
};

struct CScanTotals {
    bool rootOk = false;  // false: error says why the root cannot be scanned
    std::string error;
    std::size_t found = 0;
    std::size_t judged = 0;      // FolderJudged calls
    std::size_t problems = 0;    // of those, IsFolderProblem
    std::size_t unreadable = 0;  // WalkProblem calls
    bool stopped = false;        // the stop came before every folder was judged
};

// Walks the tree and judges every folder found, until all are judged or the stop. At most
// maxModels folders are judged at once; each device gets a share of them, so a slow disk
// holds up only its own folders; with checks, the device lock makes one reader per device.
// Blocks: a window runs it on a thread of its own and cancels with stop.RequestStop().
CScanTotals ScanTree(const std::string& root, const CScanOptions& options, CScanObserver& observer,
                     CStopSignal& stop);

}  // namespace fh
