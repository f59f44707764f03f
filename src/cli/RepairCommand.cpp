// fernhollow-cli repair: check the folder, rebuild what the PAR sets can rebuild, check the
// rebuilt files again, print the resolver's log and the archive rows.

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "cli/CliDesktop.h"
#include "cli/CliDocument.h"
#include "cli/CliPrompt.h"
#include "cli/Commands.h"
#include "cli/Interrupt.h"
#include "cli/Options.h"
#include "cli/RowFormat.h"
#include "cli/Terminal.h"
#include "model/CParResolver.h"
#include "model/NameRules.h"
#include "platform/LastError.h"
#include "platform/Text.h"
#include "view/core/CFolderView.h"

namespace fh::cli {

namespace {

// The log window of the command line: standard output, each text as it comes (the
// resolver shows every name in its texts escaped already). The restore's numbers go to
// the progress line, unless standard output shares the terminal, where the ticks already
// show them and the line would wipe them out.
class CStdoutLog final : public CLog {
public:
    explicit CStdoutLog(CProgressLine& progress)
        : progress(progress), ticksOnTerminal(::isatty(STDOUT_FILENO) == 1) {}
    void PostLogText(const std::string& text) override { WriteText(stdout, text); }
    void PostProgress(std::uint64_t done, std::uint64_t total) override {
        if (ticksOnTerminal) return;
        progress.Show("Restoring: " + FormatSize(std::int64_t(done)) + " of " +
                      FormatSize(std::int64_t(total)) + " folded");
        if (done == total) progress.Clear();
    }

private:
    CProgressLine& progress;
    bool ticksOnTerminal;
};

}  // namespace

int RunRepair(const std::vector<std::string>& args) {
    COptions options;
    std::string error;
    if (!ParseOptions(args, COptionSpec{{"--no-cache", "--no-wait"}, {}}, options, error))
        return UsageError("repair: " + error);
    if (options.positional.size() != 1) return UsageError("repair needs one FOLDER");
    const std::string& folder = options.positional[0];

    CToolSettings settings;
    CCliPrompt prompt{settings};
    CCliDesktop desktop;
    CFolderDocument<CCliDocument> document;
    const CStopTarget stopTarget(document);
    document.SetPrompt(&prompt);
    document.SetDesktop(&desktop);
    if (options.Has("--no-cache")) document.SetSfvDbEnabled(false);
    if (!document.Open(folder, error)) return UsageError(error);

    CStdoutLog log(document.ProgressLine());
    CParResolver resolver(document, log, prompt);
    // One repair of a folder at a time, held over the check too: another repair's
    // rebuilt files would make the check's verdicts stale.
    CFolderLock& lock = resolver.FolderLock();
    if (!lock.Open(document.GetFolder()))
        return UsageError("cannot lock folder " + EscapeName(folder) + ": " +
                          SystemErrorText(LastErrorCode()));
    // On a file system without flocks the resolver says so in its log and goes on.
    if (!lock.TryAcquire() && LastErrorCode() == EWOULDBLOCK) {
        if (options.Has("--no-wait"))
            return UsageError("another repair of " + EscapeName(folder) +
                              " is running (--no-wait given)");
        if (document.ProgressLine().Enabled())
            WriteText(stderr, "fernhollow-cli: waiting for another repair of " +
                                  EscapeName(folder) + " to finish\n");
        const bool held = lock.Acquire([&](std::chrono::milliseconds time) {
            std::this_thread::sleep_for(time);
            return document.StopRequested();
        });
        if (!held && document.StopRequested()) return kExitProblem;
        if (!held)
            return UsageError("cannot lock folder " + EscapeName(folder) + ": " +
                              SystemErrorText(LastErrorCode()));
    }

    // The check first, so that the intact files are known.
    document.Refresh();
    if (!document.RunCrcChecks()) {
        std::fprintf(stderr, "fernhollow-cli: cannot start the CRC worker\n");
        return kExitProblem;
    }

    // A stop ends the work where it is; the rows then show what was finished.
    if (!document.StopRequested()) resolver.ResolvePar();
    bool good = resolver.AllSetsGood();
    const std::vector<std::string> rebuilt = resolver.RebuiltFiles();
    // Rebuilt files join the records, are read once more, and the layers see the results.
    document.Refresh();
    if (!document.StopRequested()) {
        if (!document.RunRecheck(rebuilt)) {
            std::fprintf(stderr, "fernhollow-cli: cannot start the CRC worker\n");
            return kExitProblem;
        }
        document.Refresh();
    }
    for (const std::string& name : rebuilt) {
        if (document.StopRequested() || !document.IsRebuiltFileGood(name)) {
            WriteText(stderr, "fernhollow-cli: rebuilt " + EscapeName(name) +
                                  (document.StopRequested() ? " was not checked again\n"
                                                            : " does not check good\n"));
            good = false;
        }
    }

    CFolderView view{document, settings};
    view.SynchronizeDisplay();
    const std::string rows = FormatRows(view.Rows(), ERowFormat::table);
    std::fwrite(rows.data(), 1, rows.size(), stdout);
    return good ? kExitOk : kExitProblem;
}

}  // namespace fh::cli
