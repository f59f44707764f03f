#pragma once
// The PAR Resolver: walks every PAR set of the folder, finds the protected files that are
// missing or damaged and rebuilds them from the set's recovery volumes. It reports each step
// to a log and changes no model data; rebuilt files appear after the next refresh.

#include <string>
#include <vector>

#include "model/CVPar.h"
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

class CParResolver {
public:
    // None of them is owned; they must outlive the resolver. The model's logThread is not
    // used: the log is the interface given here.
    CParResolver(CVPar& model, CLog& log, CPrompt& prompt);

    // Removes temporary files an interrupted run left behind, then restores every set in
    // the order of the set map, until the model's StopRequested. Always true.
    bool ResolvePar();
    // Checks one set and rebuilds what it can; the outcome is appended to Outcomes(). Always
    // true.
    bool RestoreSet(const CVParSetItem& set);

    const std::vector<CParSetOutcome>& Outcomes() const { return outcomes; }
    // Every set intact or restored, and no child left alone for its name. (The rebuilt
    // files must still check good: CFolderModel::StartRecheck, IsRebuiltFileGood.)
    bool AllSetsGood() const;
    // Every file a set rebuilt, in the order of the sets.
    std::vector<std::string> RebuiltFiles() const;

private:
    void RemoveStaleTemporaries();
    // A PAR2 set (Par2Repair.cpp): the same safe forms and log conventions as PAR1.
    EParSetResult RestorePar2Set(const CVParSetItem& set, CParSetOutcome& outcome);
    // The permission bits of the set's first volume on disk.
    bool UsualModeOf(const CVParSetItem& set, unsigned& mode);
    void Post(const std::string& text) { log.PostLogText(text); }

    CVPar& model;
    CLog& log;
    CPrompt& prompt;
    std::vector<CParSetOutcome> outcomes;
    bool stoppedEarly = false;  // sets were left unexamined
};

// The most protected files a set may have: each slot list holds 1000 slots, its end marker
// included.
inline constexpr std::size_t kParMaxChildren = 999;

}  // namespace fh
