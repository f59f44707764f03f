// fernhollow-cli rename: every file whose content names it otherwise gets that name on
// disk; the log of the renames on standard output.

#include <cstdio>

#include "cli/Commands.h"
#include "cli/FolderSession.h"
#include "cli/Terminal.h"
#include "platform/LastError.h"
#include "platform/Text.h"
#include "tools/core/RenameToTrueNames.h"

namespace fh::cli {

namespace {

// The texts name files escaped already; each goes out as it comes.
class CRenameLog final : public CLog {
public:
    void PostLogText(const std::string& text) override { WriteText(stdout, text); }
};

}  // namespace

int RunRename(const CArgs& args) {
    CFolderSession session;
    CFolderDocument<CCliDocument>& document = session.document;
    if (!session.OpenAndRefresh(args.folder)) return kExitUsage;
    if (document.StopRequested()) return kExitProblem;
    CRenameLog log;
    const CRenameCounters counters = RenameToTrueNames(document, log, args.dryRun);
    if (counters.lock == ERepairLock::busy)
        return UsageError("a repair of " + EscapeName(args.folder) + " is running");
    if (counters.lock == ERepairLock::failed)
        return UsageError("cannot lock folder " + EscapeName(args.folder) + ": " +
                          SystemErrorText(counters.lockError));
    return counters.refused == 0 && counters.failed == 0 ? kExitOk : kExitProblem;
}

}  // namespace fh::cli
