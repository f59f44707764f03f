// watch: a folder followed as the desktop program's folder window follows it, each change
// of an archive's verdict printed as it comes, until Ctrl+C.

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/FolderSession.h"
#include "cli/Interrupt.h"
#include "cli/RowFormat.h"
#include "cli/Summary.h"
#include "cli/Terminal.h"
#include "model/ArchiveVerdict.h"
#include "model/WatchDecision.h"
#include "platform/LastError.h"
#include "platform/Text.h"

namespace fh::cli {

namespace {

using namespace std::chrono_literals;
using CClock = CWatchDecision::CClock;

// While checks run, their results are taken this often; verdicts are told at most as often,
// since a summary of the folder costs a walk over all of it.
constexpr auto kResultsInterval = 50ms;
constexpr auto kVerdictInterval = 250ms;
// How long a wait may last with nothing to do: Ctrl+C is seen within it.
constexpr auto kIdleWait = 200ms;

std::string VerdictLine(const CArchiveVerdict& verdict, ERowFormat format) {
    switch (format) {
        case ERowFormat::table:
            return EscapeName(verdict.archive) + ": " + verdict.status +
                   (verdict.detail.empty() ? "" : " (" + verdict.detail + ")") + "\n";
        case ERowFormat::tsv:
            return TsvField(verdict.archive) + "\t" + verdict.status + "\t" +
                   TsvField(verdict.detail) + "\n";
        case ERowFormat::json:
            return "{" + JsonTextMember("archive", verdict.archive) + ", " +
                   JsonTextMember("status", verdict.status) + ", " +
                   JsonTextMember("detail", verdict.detail) + "}\n";
    }
    return {};
}

class CWatchRun {
public:
    CWatchRun(CFolderSession& folderSession, const CArgs& commandArgs)
        : session(folderSession), args(commandArgs) {}

    int Run();

private:
    // Prints what changed; false when standard output can no longer be written.
    bool TellVerdicts();
    static bool Stopped() { return CInterruptWatch::Signal() != 0; }
    // The folder's refresh; verbose, told on standard error with the time (seconds since
    // 1970, to the millisecond), for whoever wants to see how bursts were taken.
    void Refresh();
    void StartOwedChecks();

    CFolderSession& session;
    const CArgs& args;
    CWatchedFolder watched;
    CVerdictTracker verdicts;
};

int CWatchRun::Run() {
    // Watching starts before the first look at the folder, so that nothing written
    // between the two goes unseen.
    std::string error;
    if (!session.document.Open(args.folder, error)) return UsageError(error);
    if (!watched.Open(session.document.GetFolder())) {
        return UsageError("watch: cannot watch folder " + EscapeName(args.folder) + ": " +
                          CFolderWatcher::WatchErrorText(LastErrorCode()));
    }
    Refresh();
    if (args.format == ERowFormat::tsv) std::fputs("Archive\tStatus\tDetail\n", stdout);
    if (!TellVerdicts()) return kExitProblem;
    // What the folder holds already is checked as "&Refresh" would check it.
    watched.OweChecks();
    StartOwedChecks();

    auto lastTold = CClock::now();
    bool untold = false;  // results applied that no verdict has been told for
    while (!Stopped()) {
        const bool checking = session.document.IsCrcWorkerActive();
        if (!watched.Wait(checking ? kResultsInterval : kIdleWait) && Stopped()) break;
        bool ended = false;
        if (session.document.TakeResults({}, ended) > 0) untold = true;
        if (ended) {
            // As check does after its checks: the refresh makes the PAR sets' plans with
            // what the checks found.
            session.document.Refresh();
            untold = true;
            lastTold = {};
        }
        const CWatchStep step = watched.Take(CClock::now());
        if (step.folderGone) {
            WriteText(stderr,
                      "fernhollow-cli: watch: folder " + EscapeName(args.folder) + " is gone\n");
            TellVerdicts();
            return kExitProblem;
        }
        if (step.refresh && !Stopped()) {
            Refresh();
            untold = true;
            lastTold = {};
        }
        if (!session.document.IsCrcWorkerActive() && !Stopped()) StartOwedChecks();
        if (untold && CClock::now() - lastTold >= kVerdictInterval && !Stopped()) {
            if (!TellVerdicts()) return kExitProblem;
            untold = false;
            lastTold = CClock::now();
        }
    }
    // Ctrl+C is how a watch ends: what was checked is kept, and the status says all is well.
    CInterruptWatch::AcceptStop();
    session.document.StopCrcWorker();
    return kExitOk;
}

namespace {

double SecondsSince1970() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

void CWatchRun::Refresh() {
    RefreshWithoutTemporaries(session.document);
    if (args.verbose)
        WriteText(stderr, Format("fernhollow-cli: watch: %.3f refreshed: %zu files\n",
                                 SecondsSince1970(), session.document.FileCount()));
}

void CWatchRun::StartOwedChecks() {
    if (!watched.ChecksOwed()) return;
    const bool started = watched.StartOwedChecks(session.document);
    if (args.verbose && started)
        WriteText(stderr,
                  Format("fernhollow-cli: watch: %.3f checks started\n", SecondsSince1970()));
}

bool CWatchRun::TellVerdicts() {
    std::string text;
    for (const CArchiveVerdict& verdict : verdicts.Update(SummarizeFolder(session.document)))
        text += VerdictLine(verdict, args.format);
    if (text.empty()) return true;
    std::fwrite(text.data(), 1, text.size(), stdout);
    // A script reads each line as it comes.
    return std::fflush(stdout) == 0 && !std::ferror(stdout);
}

}  // namespace

int RunWatch(const CArgs& args) {
    CFolderSession session;
    CWatchRun run(session, args);
    return run.Run();
}

}  // namespace fh::cli
