/*
 * Gives files on disk the names their records hold as true names, and keeps the model's records in
 * step. The pass takes the folder's repair lock, logs the conflicts the model reports, then works
 * through a plan drawn from the records, renaming on disk first and in the model second. A dry run
 * takes the same path without the lock, the renames or the record changes. Outcomes go to the log
 * and into the returned counters.
 */
#include "tools/core/RenameToTrueNames.h"

#include "model/NameRules.h"
#include "platform/FileLock.h"
#include "platform/Files.h"
#include "platform/LastError.h"
#include "platform/Text.h"

namespace fh {

CQuestion RenameToTrueNamesQuestion() {
    return {"CRenameConfirmDlg", "About to rename files",
            "This function renames the files whose content says they have another name to "
            "that name. It never replaces a file. No further prompts or warnings will be "
            "displayed.\n\nWould you like to run the function?",
            "chk_hide_rename_confirmation"};
}

// The plan holds copies of the names, so the caller can move records in the model while it walks
// the plan.
std::vector<CTrueNameRename> PlanTrueNameRenames(CFolderModel& model) {
    std::vector<CTrueNameRename> plan;
    for (const auto& [key, record] : model.Files()) {
        // Plain names only: a name from a file's contents never leads out of the folder.
        if (!record.trueName.empty() && IsPlainFileName(record.trueName))
            plan.push_back({record.name, record.trueName});
    }
    return plan;
}

CRenameCounters RenameToTrueNames(CFolderModel& model, CLog& log, bool dryRun) {
    CRenameCounters counters;
    const std::string folder = model.GetFolder();
    // Declared outside the branch so that a lock taken below is held until the function returns,
    // across all renames.
    CFolderLock lock;
    if (!dryRun) {
        counters.lock = TakeRepairLock(lock, folder, {}, {});
        if (counters.lock == ERepairLock::busy) {
            log.PostLogText("Nothing renamed: a repair of this folder is running\n");
            return counters;
        }
        if (counters.lock == ERepairLock::failed) {
            // Read before anything is logged, since later system calls could overwrite the last
            // error.
            counters.lockError = LastErrorCode();
            log.PostLogText(Format("Nothing renamed: couldn't lock the folder. Cause: %s\n",
                                   SystemErrorText(counters.lockError).c_str()));
            return counters;
        }
    }
    // Refusals count files, not names: three disk names in one conflict add 3 to refused and give
    // three log lines. A dry run counts them too.
    for (const CTrueNameConflict& conflict : model.TrueNameConflicts()) {
        for (const std::string& name : conflict.diskNames) {
            ++counters.refused;
            if (conflict.taken) {
                log.PostLogText(Format("Not renamed: %s, since %s is there already\n",
                                       EscapeName(name).c_str(),
                                       EscapeName(conflict.trueName).c_str()));
            } else {
                log.PostLogText(Format("Not renamed: %s, since %zu files claim the name %s\n",
                                       EscapeName(name).c_str(), conflict.diskNames.size(),
                                       EscapeName(conflict.trueName).c_str()));
            }
        }
    }
    for (const CTrueNameRename& rename : PlanTrueNameRenames(model)) {
        if (model.StopRequested()) break;
        const std::string from = EscapeName(rename.from), to = EscapeName(rename.to);
        if (dryRun) {
            log.PostLogText(Format("Would rename %s to %s\n", from.c_str(), to.c_str()));
            ++counters.renamed;
            continue;
        }
        if (!RenameNoReplace(JoinPath(folder, rename.from), JoinPath(folder, rename.to))) {
            log.PostLogText(Format("Couldn't rename %s to %s. Cause: %s\n", from.c_str(),
                                   to.c_str(), LastErrorText().c_str()));
            ++counters.failed;
            continue;
        }
        // Only after the rename on disk succeeded; a file that failed keeps its record under the
        // old name.
        model.MoveFileRecord(rename.from, rename.to);
        log.PostLogText(Format("Renamed %s to %s\n", from.c_str(), to.c_str()));
        ++counters.renamed;
    }
    // In a dry run renamed counts the planned renames, and failed stays 0, so it is not printed.
    if (dryRun)
        log.PostLogText(
            Format("Would rename %d file(s); %d refused\n", counters.renamed, counters.refused));
    else
        log.PostLogText(Format("Renamed %d file(s); %d refused, %d failed\n", counters.renamed,
                               counters.refused, counters.failed));
    return counters;
}

}  // namespace fh
