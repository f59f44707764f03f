// fernhollow-cli duplicates: the Duplicates tool on a folder, its log on standard output.

#include <unistd.h>

#include <cstdio>

#include "cli/CliDesktop.h"
#include "cli/CliDocument.h"
#include "cli/CliPrompt.h"
#include "cli/Commands.h"
#include "cli/FolderSession.h"
#include "cli/Interrupt.h"
#include "cli/Terminal.h"
#include "platform/Text.h"
#include "tools/core/Duplicates.h"

namespace fh::cli {

namespace {

// The log window of the command line, with Unix line ends: on a terminal each text as it
// comes, elsewhere through the output buffer (one write per text would cost as much as
// the renames). The tool shows every name in its texts escaped already.
class CDuplicatesLog final : public CLog {
public:
    void PostLogText(const std::string& text) override {
        std::string lines;
        for (std::size_t i = 0; i < text.size(); ++i)
            if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) lines += text[i];
        if (live)
            WriteText(stdout, lines);
        else
            std::fwrite(lines.data(), 1, lines.size(), stdout);
    }

private:
    const bool live = ::isatty(STDOUT_FILENO) == 1;
};

// --yes: the warning is answered before it is asked.
class CYesPrompt final : public CPrompt {
public:
    explicit CYesPrompt(CPrompt& inner) : other(inner) {}
    bool Ask(const CQuestion&) override { return true; }
    void Warn(const std::string& text) override { other.Warn(text); }

private:
    CPrompt& other;
};

}  // namespace

int RunDuplicates(const CArgs& args) {
    std::string error;
    CToolSettings settings;
    CCliPrompt cliPrompt{settings};
    CYesPrompt yesPrompt{cliPrompt};
    const bool yes = args.yes;
    // Files are deleted and renamed without further questions: with nobody to ask, only
    // --yes (or the warning hidden for good) lets the tool run.
    if (!yes && !cliPrompt.CanAgree(DuplicatesQuestion()))
        return UsageError(
            "duplicates: no terminal to ask before files are deleted and renamed; "
            "give --yes to run");

    CCliDesktop desktop;
    CFolderDocument<CCliDocument> document;
    document.SetPrompt(yes ? static_cast<CPrompt*>(&yesPrompt) : &cliPrompt);
    document.SetDesktop(&desktop);
    const CStopTarget stopTarget{document};
    if (!document.Open(args.folder, error)) return UsageError(error);
    // Stopped (Ctrl+C): nothing is judged on a half-built model; main gives the status.
    if (!RefreshWithoutTemporaries(document)) return kExitProblem;

    CDuplicatesLog log;
    if (ProcessDuplicates(document, [&]() -> CLog& { return log; })) WriteText(stdout, "\n");
    return kExitOk;
}

}  // namespace fh::cli
