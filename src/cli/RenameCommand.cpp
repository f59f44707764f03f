// fernhollow-cli rename: every file whose content names it otherwise gets that name on
// disk; the log of the renames on standard output.

#include <cerrno>
#include <cstdio>

#include "cli/Commands.h"
#include "cli/FolderSession.h"
#include "cli/Terminal.h"
#include "platform/FileLock.h"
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
    // A repair renames files too, and reads them by the names this run changes: one at a
    // time. A dry run changes nothing and needs no lock.
    CFolderLock lock;
    if (!args.dryRun) {
        if (!lock.Open(document.GetFolder()))
            return UsageError("cannot lock folder " + EscapeName(args.folder) + ": " +
                              SystemErrorText(LastErrorCode()));
        if (!lock.TryAcquire() && LastErrorCode() == EWOULDBLOCK)
            return UsageError("a repair of " + EscapeName(args.folder) + " is running");
    }
    CRenameLog log;
    const CRenameCounters counters = RenameToTrueNames(document, log, args.dryRun);
    return counters.refused == 0 && counters.failed == 0 ? kExitOk : kExitProblem;
}

}  // namespace fh::cli
