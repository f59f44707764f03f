#pragma once
// The PAR Resolver: walks every PAR set of the folder and carries out its plan (ParPlan.h):
// the protected files that are missing or damaged are rebuilt from the set's recovery data.
// It reports each step to a log; the files it rebuilt and verified join the disk records
// as checked, and appear in the rows after the next refresh.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "model/CVPar.h"
#include "platform/FileLock.h"
#include "platform/Prompt.h"

namespace fh {

// How one set ended, in the words of its result line.
enum class EParSetResult {
    noErrors,      // "No errors found in set\n"
    notAttempted,  // "Restore not attempted\n"
    restored,      // "Restored set\n"
    failed,        // "Restore of set FAILED\n"
    stopped,       // a stop was requested: nothing of the set was replaced
};

struct CParSetOutcome {
    std::string setName;
    EParSetResult result = EParSetResult::noErrors;
    // Files of the folder that a rebuilt file replaced or became, spelled as on disk now.
    std::vector<std::string> rebuiltFiles;
    // Files the set names that it must not write (their names, or whose they are).
    std::vector<std::string> leftAlone;
    // Files the set names that are lost and that its recovery data does not cover.
    std::vector<std::string> unrebuildable;
};

// How taking a folder's repair lock ended.
enum class ERepairLock {
    held,      // taken (or held already)
    unlocked,  // the file system has no flocks: the repair goes on without it
    busy,      // another repair holds it and waiting was not wanted
    gaveUp,    // the wait was given up (a stop)
    failed,    // the folder could not be opened for the lock; the error is saved
};

// One repair of a folder at a time, for every front end: takes the lock, or waits while
// another repair holds it. onWaiting is called once before the wait begins; wait is called
// between attempts with the time to wait, true gives up; without wait a held lock is busy.
ERepairLock TakeRepairLock(CFolderLock& lock, const std::string& folder,
                           const std::function<void()>& onWaiting,
                           const std::function<bool(std::chrono::milliseconds)>& wait);
// The wait every front end gives TakeRepairLock: sleeps the time asked, gives up once a
// stop of the document was asked for.
std::function<bool(std::chrono::milliseconds)> WaitUntilStopped(const CVDisk& document);

class CParResolver {
public:
    // None of them is owned; they must outlive the resolver.
    CParResolver(CVPar& model, CLog& log, CPrompt& prompt);

    // Takes the folder's repair lock (FolderLock) unless it is held already, waiting for
    // another repair to end; removes the temporary files a killed run left behind, makes
    // every set's plan from the records and the reads they call for, and restores every set
    // in the order of the set map, until the model's StopRequested. Always true; nothing is
    // restored when the wait was given up or the lock could not be had.
    bool ResolvePar();
    // Plans one set and carries the plan out; the outcome is appended to Outcomes(). Always
    // true.
    bool RestoreSet(const CVParSetItem& set);

    const std::vector<CParSetOutcome>& Outcomes() const { return outcomes; }
    // The sets were walked, every one intact or restored, no child left alone and none
    // lost beyond its set's recovery data.
    bool AllSetsGood() const;
    // Every file a set rebuilt, in the order of the sets.
    std::vector<std::string> RebuiltFiles() const;

    // One repair of a folder at a time. A front end that wants the lock over more than the
    // restore (the command line holds it over its check as well) takes it here first
    // (TakeRepairLock); it is held until the resolver goes.
    CFolderLock& FolderLock() { return folderLock; }
    // How ResolvePar waits while another repair holds the lock: called between attempts
    // with the time to wait; true gives up. The default waits until the model's
    // StopRequested.
    void SetLockWait(std::function<bool(std::chrono::milliseconds)> wait) {
        lockWait = std::move(wait);
    }
    // Whether the lock was had (or given) and the sets were walked.
    bool Ran() const { return ran; }

    // The plans of every set, made now as ResolvePar makes them (CVPar::PlanParSets with
    // reads), in the order of the set map; and one set's.
    std::vector<CParSetPlan> PlanAllSets();
    CParSetPlan PlanSet(const CVParSetItem& set);

private:
    class CRestore;
    bool TakeFolderLock();
    void Post(const std::string& text) { log.PostLogText(text); }

    CVPar& model;
    CLog& log;
    CPrompt& prompt;
    std::vector<CParSetOutcome> outcomes;
    bool stoppedEarly = false;  // sets were left unexamined
    CFolderLock folderLock;
    std::function<bool(std::chrono::milliseconds)> lockWait;
    bool ran = false;
};

// Removes our temporary files that a killed run left in the model's folder: named as ours
// in full, named by no SFV or PAR list whatever they are called, and held by nobody. Only
// while the folder's repair lock is free, or held by the caller (repairLockHeld). Returns
// the names removed, in the order of the records, which the last scan made.
std::vector<std::string> RemoveAbandonedTemporaries(CVPar& model, bool repairLockHeld);

}  // namespace fh
