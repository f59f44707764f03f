/*
 * Turns the watcher's raw events into the two signals of the class. OnReadable notes an event in
 * the decision of its folder and puts the folder's id in waiting; Arm sets one timer to the
 * earliest time any of those decisions is due; OnDue takes what has come due, emits it and arms
 * again. Changes of the tree take the other way, through a quiet timer of their own. The maps
 * watched (by id) and ids (by path) describe the same folders and have to change together. Start
 * comes before Watch, which refuses while the watcher is closed.
 */
#include "app/CLibraryWatch.h"

#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <utility>
#include <vector>

#include "platform/LastError.h"

namespace fh {

namespace {

using CClock = CWatchDecision::CClock;

// A tree that changes is walked again once it has been quiet this long: a folder being
// copied in makes its subfolders one after another.
constexpr int kTreeQuietMs = 1000;

}  // namespace

CLibraryWatch::CLibraryWatch(std::string libraryRoot, CWatchTiming watchTiming, QObject* parent)
    : QObject(parent),
      root(std::move(libraryRoot)),
      timing(watchTiming),
      due(new QTimer(this)),
      treeQuiet(new QTimer(this)) {
    due->setSingleShot(true);
    connect(due, &QTimer::timeout, this, &CLibraryWatch::OnDue);
    // Starting a running timer begins its interval anew: folders made at 0, 400 and 900 ms give a
    // single treeChanged, at about 1900 ms.
    treeQuiet->setSingleShot(true);
    treeQuiet->setInterval(kTreeQuietMs);
    connect(treeQuiet, &QTimer::timeout, this, &CLibraryWatch::treeChanged);
}

CLibraryWatch::~CLibraryWatch() = default;

bool CLibraryWatch::Start() {
    if (watcher.IsOpen()) return true;
    if (!watcher.Start()) {
        problem = QString::fromStdString(CFolderWatcher::WatchErrorText(LastErrorCode()));
        return false;
    }
    notifier = new QSocketNotifier(watcher.Descriptor(), QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &CLibraryWatch::OnReadable);
    return Add(root, false) >= 0;
}

int CLibraryWatch::Add(const std::string& folder, bool judged) {
    // A folder first added on the way to another, as /lib/a for /lib/a/b, gets its decision here
    // once it is a library folder itself. A decision already there is kept, with what it has
    // noted.
    if (const auto known = ids.find(folder); known != ids.end()) {
        CWatched& entry = watched[known->second];
        if (judged && !entry.decision) entry.decision = std::make_unique<CWatchDecision>(timing);
        return known->second;
    }
    const int id = watcher.AddFolder(folder);
    if (id < 0) {
        problem = QString::fromStdString(CFolderWatcher::WatchErrorText(LastErrorCode()));
        return -1;
    }
    CWatched& entry = watched[id];
    entry.folder = folder;
    if (judged) entry.decision = std::make_unique<CWatchDecision>(timing);
    ids[folder] = id;
    return id;
}

bool CLibraryWatch::Watch(const std::string& folder) {
    if (!watcher.IsOpen()) return false;
    // The folders between it and the root, so that a sibling that appears is seen.
    const std::string prefix = root == "/" ? root : root + '/';
    // With root /lib and folder /lib/a/b/c the search starts behind "/lib/" and adds /lib/a, then
    // /lib/a/b; the folder itself follows below with a decision. The root does not begin with the
    // prefix and skips the loop.
    if (folder.compare(0, prefix.size(), prefix) == 0)
        for (std::size_t slash = folder.find('/', prefix.size()); slash != std::string::npos;
             slash = folder.find('/', slash + 1))
            if (Add(folder.substr(0, slash), false) < 0) return false;
    return Add(folder, true) >= 0;
}

void CLibraryWatch::Forget(const std::string& folder) {
    const auto known = ids.find(folder);
    if (known == ids.end() || folder == root) return;
    // The id has to leave waiting along with watched, since Arm and OnDue look waiting ids up with
    // at(), which throws for a missing one. The entry in ids goes last because known points into
    // it.
    watcher.RemoveFolder(known->second);
    waiting.erase(known->second);
    watched.erase(known->second);
    ids.erase(known);
}

void CLibraryWatch::OnReadable() {
    std::vector<CWatchEvent> events;
    if (!watcher.ReadEvents(events)) {
        problem = QString::fromStdString(SystemErrorText(LastErrorCode()));
        // The descriptor may stay readable after a failed read, and an enabled notifier would then
        // fire without end.
        notifier->setEnabled(false);
        return;
    }
    const CWatchDecision::CTime now = CClock::now();
    for (const CWatchEvent& event : events) {
        if (event.kind == EWatchEventKind::overflow) {
            // Which folders changed is lost: every one, and the tree itself.
            for (auto& [id, entry] : watched)
                if (entry.decision) {
                    entry.decision->Note(event, now);
                    waiting.insert(id);
                }
            treeQuiet->start();
            continue;
        }
        const auto found = watched.find(event.folder);
        // Events already queued for a folder that has since been forgotten end here.
        if (found == watched.end()) continue;
        // A folder that comes or goes is the tree's business, which the walk looks at.
        if (event.isDirectory || event.kind == EWatchEventKind::folderGone) treeQuiet->start();
        if (found->second.decision && !event.isDirectory) {
            found->second.decision->Note(event, now);
            waiting.insert(event.folder);
        }
    }
    Arm();
}

void CLibraryWatch::OnDue() {
    const CWatchDecision::CTime now = CClock::now();
    std::vector<std::string> gone;
    std::vector<std::pair<std::string, bool>> changed;
    for (auto id = waiting.begin(); id != waiting.end();) {
        CWatched& entry = watched.at(*id);
        const std::optional<CWatchDecision::CTime> next = entry.decision->NextDue();
        // Nothing is due any more, so the folder leaves the set until its next event.
        if (!next) {
            id = waiting.erase(id);
            continue;
        }
        if (*next > now) {
            ++id;
            continue;
        }
        const CWatchStep step = entry.decision->Take(now);
        // A folder gone is taken off the list by the walk its going started.
        if (step.folderGone)
            gone.push_back(entry.folder);
        else if (step.refresh || step.check)
            changed.emplace_back(entry.folder, step.check);
        ++id;
    }
    // Forget erases from waiting and so has to wait until the loop over that set is done. The
    // signals come last, from copies, so a slot may call Watch or Forget without disturbing a loop
    // here.
    for (const std::string& folder : gone) Forget(folder);
    Arm();
    for (const auto& [folder, check] : changed)
        emit folderChanged(QString::fromStdString(folder), check);
}

void CLibraryWatch::Arm() {
    std::optional<CWatchDecision::CTime> next;
    for (const int id : waiting)
        if (const auto at = watched.at(id).decision->NextDue())
            next = next ? std::min(*next, *at) : *at;
    if (!next) {
        due->stop();
        return;
    }
    const auto wait =
        std::chrono::duration_cast<std::chrono::milliseconds>(*next - CClock::now()).count();
    // The cast cuts fractions, so 2.7 ms becomes 2 and the timer may fire a little early; OnDue
    // then finds the time still ahead and arms again. A time already past gives 0, not a negative
    // interval.
    due->start(static_cast<int>(std::max<long long>(0, wait)));
}

}  // namespace fh
