// The folder commands that show rows: list, check, wanted and requests.

#include <cstdio>

#include "cli/Commands.h"
#include "cli/FolderSession.h"
#include "cli/RowFormat.h"
#include "cli/Summary.h"
#include "cli/Terminal.h"
#include "model/NameRules.h"
#include "platform/Text.h"
#include "view/core/CFolderView.h"
#include "view/core/PartList.h"

namespace fh::cli {

namespace {

void PrintRows(CFolderSession& session, const CArgs& args) {
    const std::string text = FormatRows(ListedRows(session.view, session.document), args.format,
                                        UseColour(args.colour, stdout));
    std::fwrite(text.data(), 1, text.size(), stdout);
}

void Print(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
}

}  // namespace

int RunList(const CArgs& args) {
    CFolderSession session;
    if (!session.OpenAndRefresh(args.folder)) return kExitUsage;
    session.view.SetShowExisting(args.existing);
    session.view.SetShowMissing(args.missing);
    PrintRows(session, args);
    return kExitOk;
}

int RunCheck(const CArgs& args) {
    CFolderSession session;
    // Without the cache every file is read afresh, and nothing is written back.
    if (args.noCache) session.document.SetSfvDbEnabled(false);
    session.document.SetVerbose(args.verbose);
    if (!session.OpenAndRefresh(args.folder)) return kExitUsage;
    // As in a new folder window: the first synchronisation, then "&Refresh" with every
    // result applied as the list applies it, then the filters, whose switching rebuilds
    // the rows from the judgements the checks brought up to date.
    session.view.SynchronizeDisplay();
    if (!session.document.RunCrcChecks(
            [&](const std::string& name) { session.view.OnCrcFileDone(name); })) {
        std::fprintf(stderr, "fernhollow-cli: cannot start the CRC worker\n");
        return kExitProblem;
    }
    // The refresh after the checks makes the PAR sets' plans, looking into the files the
    // checks found damaged: the rows, the summary and the status all follow from them.
    PlanAfterChecks(session.document);
    session.view.SetShowExisting(args.existing);
    session.view.SetShowMissing(args.missing);
    session.view.SynchronizeDisplay();
    PrintRows(session, args);
    // One summary for the text and the exit status: it walks every name the folder knows.
    const CFolderSummary summary = SummarizeFolder(session.document);
    if (!args.quiet) PrintSummary(summary, args.folder, args.verbose);
    return summary.AllGood() ? kExitOk : kExitProblem;
}

int RunWanted(const CArgs& args) {
    CFolderSession session;
    if (!session.OpenAndRefresh(args.folder)) return kExitUsage;
    std::string out = args.format == ERowFormat::tsv ? "Name\tWanted\n" : "";
    std::vector<std::string> objects;
    for (const std::string& name : args.names) {
        const bool wanted = session.document.GetFileWanted(name);
        switch (args.format) {
            case ERowFormat::table:
                out += name + (wanted ? "\tyes\n" : "\tno\n");
                break;
            case ERowFormat::tsv:
                out += TsvField(name) + (wanted ? "\tyes\n" : "\tno\n");
                break;
            case ERowFormat::json:
                objects.push_back("{" + JsonTextMember("name", name) +
                                  ", \"wanted\": " + (wanted ? "true}" : "false}"));
                break;
        }
    }
    if (args.format == ERowFormat::json) out = JsonArrayLines(objects);
    Print(out);
    return kExitOk;
}

int RunRequests(const CArgs& args) {
    CFolderSession session;
    if (!session.OpenAndRefresh(args.folder)) return kExitUsage;
    session.view.SetShowExisting(true);
    session.view.SetShowMissing(true);
    session.view.SelectAll();
    // What Requests would put on the clipboard, without its dialog: the missing names of
    // every row.
    const CNameSet names = session.view.MissingSelectedNames();
    if (names.empty()) {
        WriteText(stderr, "fernhollow-cli: requests: nothing is missing in " +
                              EscapeName(args.folder) + "\n");
        return kExitProblem;
    }
    if (args.format == ERowFormat::table) {
        Print(CFolderView::BuildRequestText(names));
        return kExitOk;
    }
    CSortableStringArray sorted(names.begin(), names.end());
    sorted.Sort();
    std::string out = args.format == ERowFormat::tsv ? "Name\tArchive\tPart\n" : "";
    std::vector<std::string> objects;
    for (const std::string& name : sorted) {
        std::string base;
        int number = 0;
        const bool part = SplitRequestedVolume(name, base, number);
        if (args.format == ERowFormat::tsv) {
            out += TsvField(name) + "\t" +
                   (part ? TsvField(base) + "\t" + std::to_string(number) : "\t") + "\n";
        } else {
            std::string object = "{" + JsonTextMember("name", name);
            if (part)
                object += ", " + JsonTextMember("archive", base) + Format(", \"part\": %d", number);
            objects.push_back(object + "}");
        }
    }
    if (args.format == ERowFormat::json) out = JsonArrayLines(objects);
    Print(out);
    return kExitOk;
}

}  // namespace fh::cli
