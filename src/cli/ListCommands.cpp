// The folder commands that show rows: list, check, wanted and requests.

#include <cstdio>
#include <optional>

#include "cli/CliDesktop.h"
#include "cli/CliDocument.h"
#include "cli/CliPrompt.h"
#include "cli/Commands.h"
#include "cli/Interrupt.h"
#include "cli/Options.h"
#include "cli/RowFormat.h"
#include "model/CParResolver.h"
#include "view/core/CFolderView.h"

namespace fh::cli {

namespace {

// Everything one folder command works with, built in the order each part needs.
struct CFolderSession {
    CToolSettings settings;
    CCliPrompt prompt{settings};
    CCliDesktop desktop;
    CFolderDocument<CCliDocument> document;
    CFolderView view{document, settings};
    const CStopTarget stopTarget{document};

    CFolderSession() {
        document.SetPrompt(&prompt);
        document.SetDesktop(&desktop);
    }

    // Opens the folder and runs the full refresh; false after the one-line message.
    bool OpenAndRefresh(const std::string& folder) {
        std::string error;
        if (!document.Open(folder, error)) {
            UsageError(error);
            return false;
        }
        document.Refresh();
        // Temporary files a killed run left behind would show as files of the folder.
        if (!RemoveAbandonedTemporaries(document, false).empty()) document.Refresh();
        return true;
    }
};

struct CParsed {
    COptions options;
    ERowFormat format = ERowFormat::table;
};

// Parses the arguments; nullopt after a usage message.
std::optional<CParsed> Parse(const std::vector<std::string>& args, const COptionSpec& known,
                             const char* command, std::size_t minPositional,
                             std::size_t maxPositional, const char* positionalText) {
    CParsed parsed;
    std::string error;
    if (!ParseOptions(args, known, parsed.options, error)) {
        UsageError(std::string(command) + ": " + error);
        return std::nullopt;
    }
    const std::size_t count = parsed.options.positional.size();
    if (count < minPositional || count > maxPositional) {
        UsageError(std::string(command) + " needs " + positionalText);
        return std::nullopt;
    }
    if (auto text = parsed.options.Value("--format")) {
        auto format = ParseRowFormat(*text);
        if (!format) {
            UsageError(std::string(command) + ": unknown format '" + *text +
                       "' (table, tsv or json)");
            return std::nullopt;
        }
        parsed.format = *format;
    }
    return parsed;
}

const COptionSpec kListSpec{{"--existing", "--missing"}, {"--format"}};
const COptionSpec kCheckSpec{{"--existing", "--missing", "--no-cache"}, {"--format"}};

void PrintRows(CFolderView& view, ERowFormat format) {
    const std::string text = FormatRows(view.Rows(), format);
    std::fwrite(text.data(), 1, text.size(), stdout);
}

}  // namespace

int RunList(const std::vector<std::string>& args) {
    auto parsed = Parse(args, kListSpec, "list", 1, 1, "one FOLDER");
    if (!parsed) return kExitUsage;
    CFolderSession session;
    if (!session.OpenAndRefresh(parsed->options.positional[0])) return kExitUsage;
    session.view.SetShowExisting(parsed->options.Has("--existing"));
    session.view.SetShowMissing(parsed->options.Has("--missing"));
    PrintRows(session.view, parsed->format);
    return kExitOk;
}

int RunCheck(const std::vector<std::string>& args) {
    auto parsed = Parse(args, kCheckSpec, "check", 1, 1, "one FOLDER");
    if (!parsed) return kExitUsage;
    CFolderSession session;
    // Without the cache every file is read afresh, and nothing is written back.
    if (parsed->options.Has("--no-cache")) session.document.SetSfvDbEnabled(false);
    if (!session.OpenAndRefresh(parsed->options.positional[0])) return kExitUsage;
    // As in a new folder window: the first synchronisation, then "&Refresh" with every
    // result applied as the list applies it, then the filters, whose switching rebuilds
    // the rows from the judgements the checks brought up to date.
    session.view.SynchronizeDisplay();
    if (!session.document.RunCrcChecks(
            [&](const std::string& name) { session.view.OnCrcFileDone(name); })) {
        std::fprintf(stderr, "fernhollow-cli: cannot start the CRC worker\n");
        return kExitProblem;
    }
    session.view.SetShowExisting(parsed->options.Has("--existing"));
    session.view.SetShowMissing(parsed->options.Has("--missing"));
    PrintRows(session.view, parsed->format);
    return session.document.HasProblem() ? kExitProblem : kExitOk;
}

int RunWanted(const std::vector<std::string>& args) {
    auto parsed =
        Parse(args, COptionSpec{}, "wanted", 2, SIZE_MAX, "a FOLDER and at least one NAME");
    if (!parsed) return kExitUsage;
    CFolderSession session;
    const auto& positional = parsed->options.positional;
    if (!session.OpenAndRefresh(positional[0])) return kExitUsage;
    for (std::size_t i = 1; i < positional.size(); ++i)
        std::printf("%s\t%s\n", positional[i].c_str(),
                    session.document.GetFileWanted(positional[i]) ? "yes" : "no");
    return kExitOk;
}

int RunRequests(const std::vector<std::string>& args) {
    auto parsed = Parse(args, COptionSpec{}, "requests", 1, 1, "one FOLDER");
    if (!parsed) return kExitUsage;
    CFolderSession session;
    if (!session.OpenAndRefresh(parsed->options.positional[0])) return kExitUsage;
    session.view.SetShowExisting(true);
    session.view.SetShowMissing(true);
    session.view.SelectAll();
    // The text goes to "the clipboard", standard output; the information box when nothing
    // is missing to standard error.
    return session.view.RequestSelection() ? kExitOk : kExitProblem;
}

}  // namespace fh::cli
