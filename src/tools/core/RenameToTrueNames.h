#pragma once
// Rename to true names: every file of the folder that its content names otherwise (a true
// name, CVDiskCont::trueName) gets that name on disk, so that the folder lists with honest
// names afterwards. Never over an existing file (the rename refuses one there), never out
// of the folder (plain names only), one rename per file, each written to the log with both
// names; a name two files claim is refused, and the log says so.

#include <string>
#include <vector>

#include "model/CFolderModel.h"
#include "model/CParResolver.h"
#include "platform/Prompt.h"

namespace fh {

// The warning asked before a run; the desktop program shows CRenameConfirmDlg for it.
CQuestion RenameToTrueNamesQuestion();

struct CTrueNameRename {
    std::string from;  // the name on disk
    std::string to;    // the true name
};

// What a run would rename, in the order of the names on disk.
std::vector<CTrueNameRename> PlanTrueNameRenames(CFolderModel& model);

struct CRenameCounters {
    int renamed = 0;
    int refused = 0;  // a name claimed twice, or taken by a file already there
    int failed = 0;   // the rename itself failed
    // Nothing was renamed when this is busy (a repair of the folder holds its lock) or
    // failed (the lock could not be had; lockError says why).
    ERepairLock lock = ERepairLock::held;
    int lockError = 0;
};

// One pass over the model as the last refresh left it, under the folder's repair lock
// (TakeRepairLock, not waiting): a repair reads and writes files by the names this pass
// changes. With dryRun the log says what would be renamed, nothing is, and no lock is
// taken. A renamed file keeps its record, and so its check result.
// A stop of the model (StopRequested) ends the pass between two files; the summary, last,
// is still posted. Refresh afterwards.
CRenameCounters RenameToTrueNames(CFolderModel& model, CLog& log, bool dryRun = false);

}  // namespace fh
