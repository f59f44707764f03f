#pragma once
// The PAR Resolver: walks every PAR set of the folder, finds the protected files that are
// missing or damaged and rebuilds them from the set's recovery volumes. It reports each step
// to a log and changes no model data; rebuilt files appear after the next refresh.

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
    // Children whose names could not be used as file names in the folder.
    std::vector<std::string> leftAlone;
};

// What restoring a set would do, found from the records alone: no file is opened, created
// or changed. The volumes are chosen as RestoreSet chooses them.
struct CParSetPlan {
    struct CRebuild {
        std::string name;    // spelled as on disk when the file is there
        std::string volume;  // the recovery volume it would use; empty when none is left
    };
    std::string setName;
    std::vector<CRebuild> rebuild;
    std::vector<std::string> leftAlone;
    // Too many files (PAR2: slices) for a restore: nothing can be rebuilt.
    bool unrepresentable = false;
    // No volume holds the whole file list: which files the set protects is not known, and
    // nothing can be rebuilt.
    bool listIncomplete = false;
    // A recovery volume was passed over because it has not been checked yet.
    bool volumesUnchecked = false;
    // PAR2: files are rebuilt from recovery blocks, not one volume each. The blocks the
    // files to rebuild need (their slices less those the last refresh found intact) and
    // those the checked recovery files hold; the restore, which also finds moved slices
    // and renamed files, may need fewer.
    bool par2 = false;
    std::uint64_t blocksNeeded = 0;
    std::uint64_t blocksAvailable = 0;

    // Every file to rebuild has a volume, so a restore can be attempted.
    bool CanRebuildAll() const;
};

class CParResolver {
public:
    // None of them is owned; they must outlive the resolver.
    CParResolver(CVPar& model, CLog& log, CPrompt& prompt);

    // Takes the folder's repair lock (FolderLock) unless it is held already, waiting for
    // another repair to end; removes the temporary files a killed run left behind, then
    // restores every set in the order of the set map, until the model's StopRequested.
    // Always true; nothing is restored when the wait was given up or the lock could not be
    // had.
    bool ResolvePar();
    // Checks one set and rebuilds what it can; the outcome is appended to Outcomes(). Always
    // true.
    bool RestoreSet(const CVParSetItem& set);

    const std::vector<CParSetOutcome>& Outcomes() const { return outcomes; }
    // The sets were walked, every one intact or restored, and no child left alone for its
    // name. (The rebuilt files must still check good: CFolderModel::StartRecheck,
    // IsRebuiltFileGood.)
    bool AllSetsGood() const;
    // Every file a set rebuilt, in the order of the sets.
    std::vector<std::string> RebuiltFiles() const;

    // One repair of a folder at a time. A front end that wants the lock over more than the
    // restore (the command line holds it over its check as well) opens and takes it
    // here first; it is held until the resolver goes.
    CFolderLock& FolderLock() { return folderLock; }
    // How ResolvePar waits while another repair holds the lock: called between attempts
    // with the time to wait; true gives up. The default waits until the model's
    // StopRequested.
    void SetLockWait(std::function<bool(std::chrono::milliseconds)> wait) {
        lockWait = std::move(wait);
    }
    // Whether the lock was had (or given) and the sets were walked.
    bool Ran() const { return ran; }

    // The plan of one set, and of every set in the order of the set map.
    CParSetPlan PlanSet(const CVParSetItem& set);
    std::vector<CParSetPlan> PlanAllSets();

private:
    CParSetPlan PlanPar2Set(const CVParSetItem& set, CParSetPlan plan);
    bool TakeFolderLock();
    // A PAR2 set (Par2Repair.cpp): the same safe forms and log conventions as PAR1.
    EParSetResult RestorePar2Set(const CVParSetItem& set, CParSetOutcome& outcome);
    // The permission bits of the set's first volume on disk.
    bool UsualModeOf(const CVParSetItem& set, unsigned& mode);
    void Post(const std::string& text) { log.PostLogText(text); }
    // Says why the file called name is not restored (its name leads out of the folder, or
    // another file of the set has taken it) and counts it in the outcome.
    void LeaveAlone(const std::string& name, bool nameTaken, CParSetOutcome& outcome);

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

// The most protected files a set may have: each slot list holds 1000 slots, its end marker
// included.
inline constexpr std::size_t kParMaxChildren = 999;

}  // namespace fh
