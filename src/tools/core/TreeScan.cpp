#include "tools/core/TreeScan.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "model/NameRules.h"
#include "platform/Cores.h"
#include "platform/DeviceLock.h"
#include "platform/Files.h"
#include "platform/LastError.h"
#include "platform/Text.h"

namespace fh {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Ends in a dot, one of the letters and two digits (.r00, .p01); lower-case name.
bool EndsInLetterAndTwoDigits(std::string_view name, std::string_view letters) {
    const std::size_t n = name.size();
    return n >= 4 && name[n - 4] == '.' && letters.find(name[n - 3]) != std::string_view::npos &&
           IsDigit(name[n - 2]) && IsDigit(name[n - 1]);
}

}  // namespace

bool IsArchiveSetName(const std::string& name) {
    const std::string lower = MakeLower(name);
    for (std::string_view suffix : {".sfv", ".par", ".par2"})
        if (lower.ends_with(suffix)) return true;
    std::string base, ext;
    if (EndsInLetterAndTwoDigits(lower, "pq")) return SplitParName(lower, base, ext);
    if (lower.ends_with(".rar") || EndsInLetterAndTwoDigits(lower, "rstu"))
        return SplitArchiveName(lower, base, ext);
    // A zip of its own is no volume; a split zip shows by its .z01.
    CVolumeSuffix suffix;
    return SplitOtherVolumeName(lower, base, ext, suffix) && ext != "zip";
}

bool WalkTree(const std::string& root, int maxDepth,
              const std::function<void(const CFoundFolder&)>& found,
              const std::function<void(const std::string& path, const std::string& error)>& problem,
              const CStopSignal& stop, std::string& error) {
    std::string rootReal;
    CFolderIdentity rootId;
    if (root.empty() || !CanonicalPath(root, rootReal) || !GetFolderIdentity(rootReal, rootId)) {
        error = "cannot scan " + EscapeName(root) + ": " + SystemErrorText(LastErrorCode());
        return false;
    }
    const std::string rootPrefix = rootReal == "/" ? "/" : rootReal + "/";
    std::set<CFolderIdentity> visited{rootId};

    struct CPending {
        std::string relative;
        int depth;
        // Reached through a link: the folder the link leads to, which the listing opens.
        std::string target;
    };
    const auto pathOf = [&](const std::string& relative) {
        if (relative.empty()) return root;
        return (root.ends_with('/') ? root : root + "/") + relative;
    };
    std::vector<CPending> stack{{"", 0, rootReal}};
    bool first = true;
    while (!stack.empty() && !stop.StopRequested()) {
        CPending folder = std::move(stack.back());
        stack.pop_back();
        const std::string path = pathOf(folder.relative);
        std::vector<std::string> folders, links;
        bool holdsSet = false;
        const bool listed = ListFolderKinds(folder.target.empty() ? path : folder.target,
                                            [&](std::string_view name, EEntryKind kind) {
                                                std::string text(name);
                                                if (kind == EEntryKind::folder)
                                                    folders.push_back(std::move(text));
                                                else if (kind == EEntryKind::link)
                                                    links.push_back(std::move(text));
                                                else if (!holdsSet && IsArchiveSetName(text))
                                                    holdsSet = true;
                                            });
        if (!listed) {
            const std::string why = SystemErrorText(LastErrorCode());
            if (first) {
                error = "cannot scan " + EscapeName(root) + ": " + why;
                return false;
            }
            problem(path, why);
            continue;
        }
        first = false;
        const std::string base = folder.target.empty() ? path : folder.target;
        std::vector<CPending> below;
        const bool descend = maxDepth < 0 || folder.depth < maxDepth;
        // The folders first: a link to one of them is then a folder seen already.
        if (descend)
            for (std::string& name : folders) {
                CFolderIdentity id;
                const std::string folderPath = JoinPath(base, name);
                // A folder the walk was in already, through a link: not again.
                if (GetFolderIdentity(folderPath, id) && !visited.insert(id).second) continue;
                const std::string relative =
                    folder.relative.empty() ? name : folder.relative + "/" + name;
                // Listed with O_NOFOLLOW by its own path: a folder swapped for a link
                // since is refused, not followed.
                below.push_back({relative, folder.depth + 1, {}});
            }
        for (std::string& name : links) {
            // A link to a file counts by its name, as the folder's model follows it; a
            // link to a folder only when it stays in the root and leads somewhere new.
            const std::string linkPath = JoinPath(base, name);
            CFolderIdentity id;
            if (!GetFolderIdentity(linkPath, id)) {
                if (!holdsSet && LastErrorCode() == ENOTDIR && IsArchiveSetName(name))
                    holdsSet = true;
                continue;
            }
            std::string target;
            if (!descend || !CanonicalPath(linkPath, target)) continue;
            if (target != rootReal && !target.starts_with(rootPrefix)) continue;
            if (!visited.insert(id).second) continue;
            const std::string relative =
                folder.relative.empty() ? name : folder.relative + "/" + name;
            below.push_back({relative, folder.depth + 1, std::move(target)});
        }
        if (holdsSet) {
            CFoundFolder entry{path, folder.relative, 0};
            CDeviceLock::DeviceOf(path, entry.device);
            found(entry);
        }
        // In name order: the stack takes the last name first.
        std::sort(below.begin(), below.end(),
                  [](const CPending& a, const CPending& b) { return a.relative > b.relative; });
        for (CPending& next : below) stack.push_back(std::move(next));
    }
    return true;
}

namespace {

// The shared state of one ScanTree: the folders found, per device, and the observer,
// whose calls it serialises.
class CScan {
public:
    CScan(const CScanOptions& options, CScanObserver& observer, CStopSignal& stop)
        : options(options), observer(observer), stop(stop) {}

    void Found(const CFoundFolder& folder) {
        {
            std::lock_guard guard(lock);
            CDevice& device = devices[folder.device];
            device.pending.push_back(folder);
            ++totals.found;
        }
        {
            std::lock_guard guard(observerLock);
            observer.FolderFound(folder, totals.found);
        }
        ready.notify_one();
    }

    void Problem(const std::string& path, const std::string& error) {
        {
            std::lock_guard guard(lock);
            ++totals.unreadable;
        }
        std::lock_guard guard(observerLock);
        observer.WalkProblem(path, error);
    }

    void WalkOver(std::size_t found) {
        {
            std::lock_guard guard(observerLock);
            observer.WalkDone(found);
        }
        {
            std::lock_guard guard(lock);
            walkDone = true;
        }
        ready.notify_all();
    }

    // One of the scan's judging threads: takes folders until there are no more.
    void Judge() {
        for (;;) {
            CFoundFolder folder;
            std::uint64_t device = 0;
            {
                std::unique_lock guard(lock);
                ready.wait(guard, [&] { return stop.StopRequested() || Next(device) || Over(); });
                if (stop.StopRequested() || !Next(device)) return;
                CDevice& lane = devices[device];
                folder = std::move(lane.pending.front());
                lane.pending.pop_front();
                ++lane.running;
            }
            CObserverBridge bridge(*this);
            const CFolderJudgement judgement =
                JudgeFolder(folder.path, options.judge, stop, &bridge);
            {
                std::lock_guard guard(lock);
                --devices[device].running;
                if (judgement.verdict != EFolderVerdict::stopped) {
                    ++totals.judged;
                    if (IsFolderProblem(judgement.verdict)) ++totals.problems;
                }
            }
            ready.notify_all();
            if (judgement.verdict == EFolderVerdict::stopped) continue;
            std::lock_guard guard(observerLock);
            observer.FolderJudged(judgement);
        }
    }

    void WakeAll() { ready.notify_all(); }

    CScanTotals Totals() {
        std::lock_guard guard(lock);
        CScanTotals result = totals;
        result.stopped = result.judged < result.found;
        return result;
    }

private:
    struct CDevice {
        std::deque<CFoundFolder> pending;
        std::size_t running = 0;
    };

    // A judgement's progress, to the scan's observer.
    class CObserverBridge final : public CJudgeObserver {
    public:
        explicit CObserverBridge(CScan& scan) : scan(scan) {}
        void ChecksQueued(std::size_t files, std::uint64_t bytes) override {
            std::lock_guard guard(scan.observerLock);
            scan.observer.ChecksQueued(files, bytes);
        }
        void BytesChecked(std::uint64_t bytes) override {
            std::lock_guard guard(scan.observerLock);
            scan.observer.BytesChecked(bytes);
        }

    private:
        CScan& scan;
    };

    // The device whose folder goes next: of those with folders waiting and below their
    // share of the models, the one with the fewest running, so that every disk keeps
    // its share and a slow one holds only its own. Caller holds lock.
    bool Next(std::uint64_t& device) {
        const std::size_t share = std::max<std::size_t>(1, options.maxModels / devices.size());
        bool any = false;
        std::size_t fewest = 0;
        std::size_t running = 0;
        for (const auto& [id, lane] : devices) running += lane.running;
        if (running >= options.maxModels) return false;
        for (const auto& [id, lane] : devices) {
            if (lane.pending.empty() || lane.running >= share) continue;
            if (!any || lane.running < fewest) {
                any = true;
                fewest = lane.running;
                device = id;
            }
        }
        return any;
    }
    // Caller holds lock.
    bool Over() {
        if (!walkDone) return false;
        return std::all_of(devices.begin(), devices.end(),
                           [](const auto& entry) { return entry.second.pending.empty(); });
    }

    const CScanOptions& options;
    CScanObserver& observer;
    CStopSignal& stop;
    std::mutex lock;
    std::condition_variable ready;
    std::map<std::uint64_t, CDevice> devices;  // under lock
    bool walkDone = false;                     // under lock
    CScanTotals totals;                        // under lock
    std::mutex observerLock;                   // one observer call at a time
};

}  // namespace

CScanTotals ScanTree(const std::string& root, const CScanOptions& givenOptions,
                     CScanObserver& observer, CStopSignal& stop) {
    CScanOptions options = givenOptions;
    if (options.maxModels == 0)
        options.maxModels = std::clamp<std::size_t>(2 * UsableCores(), 4, 16);
    CScan scan(options, observer, stop);
    std::vector<std::thread> judges;
    judges.reserve(options.maxModels);
    for (std::size_t i = 0; i < options.maxModels; ++i) judges.emplace_back([&] { scan.Judge(); });

    std::string error;
    std::size_t found = 0;
    const bool rootOk = WalkTree(
        root, options.maxDepth,
        [&](const CFoundFolder& folder) {
            ++found;
            scan.Found(folder);
        },
        [&](const std::string& path, const std::string& why) { scan.Problem(path, why); }, stop,
        error);
    scan.WalkOver(found);
    for (std::thread& judge : judges) judge.join();

    CScanTotals totals = scan.Totals();
    totals.rootOk = rootOk;
    totals.error = error;
    if (!stop.StopRequested()) totals.stopped = false;
    return totals;
}

}  // namespace fh
