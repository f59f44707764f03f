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
    // Every folder listed, so that none is listed twice and no link loops.
    std::set<CFolderIdentity> visited;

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
    // The folders by their own paths first, in name order; the links to folders after
    // them all, so that a folder is reported by its own path whenever it has one.
    std::vector<CPending> stack{{"", 0, rootReal}};
    std::deque<CPending> linked;
    bool first = true;
    while (!stop.StopRequested()) {
        if (stack.empty()) {
            if (linked.empty()) break;
            stack.push_back(std::move(linked.front()));
            linked.pop_front();
        }
        CPending folder = std::move(stack.back());
        stack.pop_back();
        const std::string path = pathOf(folder.relative);
        std::string base = folder.target.empty() ? path : folder.target;
        if (!base.ends_with('/')) base += '/';
        CFolderIdentity id;
        if (first)
            id = rootId;
        else if (!GetFolderIdentity(base, id))
            id = {};  // listed or reported below
        if (id != CFolderIdentity{} && !visited.insert(id).second) continue;

        std::vector<std::string> folders, links;
        bool holdsSet = false;
        const bool listed = ListFolderKinds(base, [&](std::string_view name, EEntryKind kind) {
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
        const bool descend = maxDepth < 0 || folder.depth < maxDepth;
        const auto below = [&](const std::string& name) {
            return folder.relative.empty() ? name : folder.relative + "/" + name;
        };
        std::vector<CPending> next;
        if (descend)
            // Listed with O_NOFOLLOW by its own path: a folder swapped for a link since
            // is refused, not followed.
            for (const std::string& name : folders)
                next.push_back({below(name), folder.depth + 1, {}});
        std::vector<CPending> nextLinked;
        for (const std::string& name : links) {
            // A link to a file counts by its name, as the folder's model follows it; a
            // link to a folder only when it stays in the root.
            const std::string linkPath = base + name;
            CFolderIdentity target;
            if (!GetFolderIdentity(linkPath, target)) {
                if (!holdsSet && LastErrorCode() == ENOTDIR && IsArchiveSetName(name))
                    holdsSet = true;
                continue;
            }
            std::string real;
            if (!descend || !CanonicalPath(linkPath, real)) continue;
            if (real != rootReal && !real.starts_with(rootPrefix)) continue;
            nextLinked.push_back({below(name), folder.depth + 1, std::move(real)});
        }
        if (holdsSet) {
            CFoundFolder entry{path, folder.relative, 0};
            CDeviceLock::DeviceOf(path, entry.device);
            found(entry);
        }
        const auto byName = [](const CPending& a, const CPending& b) {
            return a.relative < b.relative;
        };
        // The stack takes the last name first.
        std::sort(next.begin(), next.end(), byName);
        for (auto it = next.rbegin(); it != next.rend(); ++it) stack.push_back(std::move(*it));
        std::sort(nextLinked.begin(), nextLinked.end(), byName);
        for (CPending& link : nextLinked) linked.push_back(std::move(link));
    }
    return true;
}

void CDeviceQueues::Add(CFoundFolder folder) {
    devices[folder.device].waiting.push_back(std::move(folder));
}

bool CDeviceQueues::Take(CFoundFolder& folder) {
    if (running >= maxRunning || devices.empty()) return false;
    const std::size_t share = std::max<std::size_t>(1, maxRunning / devices.size());
    CDevice* next = nullptr;
    for (auto& [id, device] : devices) {
        if (device.waiting.empty() || device.running >= share) continue;
        if (!next || device.running < next->running) next = &device;
    }
    if (!next) return false;
    folder = std::move(next->waiting.front());
    next->waiting.pop_front();
    ++next->running;
    ++running;
    return true;
}

void CDeviceQueues::Done(std::uint64_t device) {
    --devices[device].running;
    --running;
}

bool CDeviceQueues::AnyWaiting() const {
    return std::any_of(devices.begin(), devices.end(),
                       [](const auto& entry) { return !entry.second.waiting.empty(); });
}

namespace {

// The shared state of one ScanTree: the folders found, per device, and the observer,
// whose calls it serialises.
class CScan {
public:
    CScan(const CScanOptions& scanOptions, CScanObserver& told, CStopSignal& stopSignal)
        : options(scanOptions), observer(told), stop(stopSignal), queues(options.maxModels) {}

    void Found(const CFoundFolder& folder, std::size_t count) {
        // Told before any judge can take it, so that no folder is done before it is found.
        {
            std::lock_guard guard(observerLock);
            observer.FolderFound(folder, count);
        }
        {
            std::lock_guard guard(lock);
            queues.Add(folder);
            ++totals.found;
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
            {
                std::unique_lock guard(lock);
                bool taken = false;
                ready.wait(guard, [&] {
                    return stop.StopRequested() || (taken = queues.Take(folder)) ||
                           (walkDone && !queues.AnyWaiting());
                });
                if (!taken) {
                    // The others end too, or go on with the stop.
                    ready.notify_all();
                    return;
                }
            }
            CObserverBridge bridge(*this);
            const CFolderJudgement judgement =
                JudgeFolder(folder.path, options.judge, stop, &bridge);
            {
                std::lock_guard guard(lock);
                queues.Done(folder.device);
                if (judgement.verdict != EFolderVerdict::stopped) {
                    ++totals.judged;
                    if (IsFolderProblem(judgement.verdict)) ++totals.problems;
                }
            }
            // One model is free: one judge may take a folder (a judge that finds nothing
            // to take wakes the rest on its way out).
            ready.notify_one();
            if (judgement.verdict == EFolderVerdict::stopped) continue;
            std::lock_guard guard(observerLock);
            observer.FolderJudged(judgement);
        }
    }

    CScanTotals Totals() {
        std::lock_guard guard(lock);
        return totals;
    }

private:
    // A judgement's progress, to the scan's observer.
    class CObserverBridge final : public CJudgeObserver {
    public:
        explicit CObserverBridge(CScan& owner) : scan(owner) {}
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

    const CScanOptions& options;
    CScanObserver& observer;
    CStopSignal& stop;
    std::mutex lock;
    std::condition_variable ready;
    CDeviceQueues queues;     // under lock
    bool walkDone = false;    // under lock
    CScanTotals totals;       // under lock
    std::mutex observerLock;  // one observer call at a time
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
        root, options.maxDepth, [&](const CFoundFolder& folder) { scan.Found(folder, ++found); },
        [&](const std::string& path, const std::string& why) { scan.Problem(path, why); }, stop,
        error);
    // A stop during the walk leaves folders unfound.
    const bool walkCut = stop.StopRequested();
    scan.WalkOver(found);
    for (std::thread& judge : judges) judge.join();

    CScanTotals totals = scan.Totals();
    totals.rootOk = rootOk;
    totals.error = error;
    totals.stopped = walkCut || (stop.StopRequested() && totals.judged < totals.found);
    return totals;
}

}  // namespace fh
