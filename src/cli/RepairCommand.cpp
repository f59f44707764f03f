// fernhollow-cli repair: check the folder, rebuild what the PAR sets can rebuild, check the
// rebuilt files again, print the resolver's log and the archive rows.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/FolderSession.h"
#include "cli/RowFormat.h"
#include "cli/Summary.h"
#include "cli/Terminal.h"
#include "model/CParResolver.h"
#include "model/NameRules.h"
#include "platform/LastError.h"
#include "platform/Text.h"
#include "view/core/CFolderView.h"

namespace fh::cli {

namespace {

// The log window of the command line: standard output, each text as it comes; the progress
// of a restore goes to the progress line on a terminal, from its events. The texts carry
// names from PAR file lists, escaped by the resolver; control characters are escaped once
// more here, so that no text can drive the terminal.
class CRepairLog final : public CLog {
public:
    // out: where the log goes (nullptr: nowhere).
    CRepairLog(CProgressLine& line, std::FILE* stream) : progress(line), out(stream) {}

    void PostLogText(const std::string& text) override {
        // "READ ERROR" and the like have no line end of their own: whatever follows starts
        // the next line.
        if (out)
            WriteText(out, EscapeControls(lineOpen && !text.starts_with('\n') ? "\n" + text : text,
                                          true));
        lineOpen = !text.empty() && !text.ends_with('\n');
    }

    void PostProgress(std::uint64_t done, std::uint64_t total) override {
        progress.Show("Restoring: " + FormatSize(std::int64_t(done)) + " of " +
                      FormatSize(std::int64_t(total)) + " folded");
        if (done == total) progress.Clear();
    }

private:
    CProgressLine& progress;
    std::FILE* out;
    bool lineOpen = false;  // an error text ended without a line end
};

const char* ResultWord(EParSetResult result) {
    switch (result) {
        case EParSetResult::noErrors:
            return "no errors";
        case EParSetResult::notAttempted:
            return "not attempted";
        case EParSetResult::restored:
            return "restored";
        case EParSetResult::failed:
            return "failed";
        case EParSetResult::stopped:
            return "stopped";
    }
    return "";
}

const char* SourceWord(EParSource source) {
    switch (source) {
        case EParSource::inPlace:
            return "in place";
        case EParSource::moved:
            return "moved";
        case EParSource::elsewhere:
            return "elsewhere";
        case EParSource::rebuilt:
            return "rebuilt";
    }
    return "";
}

// A file's slices as runs: consecutive slices from one source, the file read at
// consecutive offsets (or all rebuilt).
std::string JsonSliceRuns(const CParFilePlan& file, std::uint64_t sliceSize) {
    std::vector<std::string> runs;
    for (std::size_t s = 0; s < file.slices.size();) {
        const CParSliceSource& first = file.slices[s];
        std::size_t n = 1;
        while (s + n < file.slices.size()) {
            const CParSliceSource& next = file.slices[s + n];
            if (next.kind != first.kind || next.file != first.file ||
                (first.kind != EParSource::rebuilt && next.offset != first.offset + n * sliceSize))
                break;
            ++n;
        }
        std::string run = Format("{\"first\": %zu, \"count\": %zu, \"source\": ", s, n) +
                          JsonString(SourceWord(first.kind));
        if (first.kind != EParSource::rebuilt)
            run += ", " + JsonTextMember("file", first.file) +
                   Format(", \"offset\": %llu", static_cast<unsigned long long>(first.offset));
        runs.push_back(run + "}");
        s += n;
    }
    return JsonArray(runs);
}

// What a dry run prints: per set, the files it would rebuild and where their bytes come
// from, as the plan the restore carries out says it.
std::string PlanText(const std::vector<CParSetPlan>& plans, ERowFormat format) {
    std::string out = format == ERowFormat::tsv ? "Set\tCanRebuild\tRebuild\tLeftAlone\n" : "";
    std::vector<std::string> objects;
    for (const CParSetPlan& plan : plans) {
        const std::vector<const CParFilePlan*> targets = plan.Targets();
        std::vector<std::string> names;
        for (const CParFilePlan* file : targets) names.push_back(file->modelName);
        const std::vector<std::string> leftAlone = plan.LeftAlone();
        std::vector<const CParFilePlan*> lost;
        for (const CParFilePlan& file : plan.files)
            if (file.IsLostUnprotected()) lost.push_back(&file);
        const bool can = plan.CanRebuildAll();
        switch (format) {
            case ERowFormat::json: {
                std::vector<std::string> rebuild;
                for (const CParFilePlan* file : targets) {
                    std::string object = "{" + JsonTextMember("name", file->modelName) + ", " +
                                         JsonTextMember("volume", file->volume);
                    if (!file->foundAs.empty())
                        object += ", " + JsonTextMember("found_as", file->foundAs);
                    if (plan.par2)
                        object += ", \"slices\": " + JsonSliceRuns(*file, plan.sliceSize);
                    rebuild.push_back(object + "}");
                }
                std::vector<std::string> lostNames;
                for (const CParFilePlan* file : lost) lostNames.push_back(file->name);
                std::string object = "{" + JsonTextMember("set", plan.setName) +
                                     ", \"can_rebuild\": " + (can ? "true" : "false") +
                                     ", \"rebuild\": " + JsonArray(rebuild) +
                                     ", \"left_alone\": " + JsonNameArray(leftAlone) +
                                     ", \"unrebuildable\": " + JsonNameArray(lostNames);
                if (plan.par2)
                    object += Format(", \"blocks_needed\": %llu, \"blocks_available\": %llu",
                                     static_cast<unsigned long long>(plan.blocksNeeded),
                                     static_cast<unsigned long long>(plan.blocksAvailable));
                objects.push_back(object + "}");
                break;
            }
            case ERowFormat::tsv:
                out += TsvField(plan.setName) + (can ? "\tyes\t" : "\tno\t") + TsvNames(names) +
                       "\t" + TsvNames(leftAlone) + "\n";
                break;
            case ERowFormat::table: {
                out += "Set " + EscapeName(plan.setName) + ": ";
                if (plan.listIncomplete)
                    out += "no volume holds the whole file list; nothing can be rebuilt\n";
                else if (!plan.NeedsWork())
                    out += "nothing to rebuild\n";
                else if (plan.unrepresentable && !targets.empty())
                    out += "cannot be restored: " + plan.unrepresentableWhy + "\n";
                else
                    out += can ? "would rebuild\n" : "cannot rebuild everything\n";
                for (const CParFilePlan* file : targets) {
                    out += "  " + EscapeName(file->modelName);
                    if (!file->foundAs.empty())
                        out += "  (found whole as " + EscapeName(file->foundAs) + ")";
                    if (plan.par2 && !plan.unrepresentable)
                        out += Format("  %llu of %zu blocks to rebuild",
                                      static_cast<unsigned long long>(file->slicesToRebuild),
                                      file->slices.size());
                    else if (!plan.par2 && file->foundAs.empty())
                        out += file->volume.empty() ? "  (no recovery volume left)"
                                                    : "  from " + EscapeName(file->volume);
                    out += "\n";
                }
                if (plan.par2 && !targets.empty() && !plan.unrepresentable)
                    out += Format("  %llu recovery blocks needed, %llu usable\n",
                                  static_cast<unsigned long long>(plan.blocksNeeded),
                                  static_cast<unsigned long long>(plan.blocksAvailable));
                if (!plan.CanRebuildParity() && plan.volumesUnchecked)
                    out += "  some recovery volumes are not checked yet\n";
                for (const std::string& name : leftAlone)
                    out +=
                        "  " + EscapeName(name) + "  (left alone: its name cannot be used here)\n";
                for (const CParFilePlan* file : lost)
                    out += "  " + EscapeName(file->name) +
                           "  (lost: the set holds no recovery data for it)\n";
                break;
            }
        }
    }
    if (format == ERowFormat::json) out = JsonArrayLines(objects);
    return out;
}

struct CSetReport {
    const CParSetOutcome* outcome;
    bool checkedGood;  // every rebuilt file checked good afterwards
};

// A record per set, as TSV or as JSON.
std::string OutcomeText(const std::vector<CSetReport>& reports, ERowFormat format) {
    std::string out =
        format == ERowFormat::tsv ? "Set\tResult\tRebuilt\tCheckedGood\tLeftAlone\n" : "";
    std::vector<std::string> objects;
    for (const CSetReport& report : reports) {
        const CParSetOutcome& outcome = *report.outcome;
        const bool good = report.checkedGood;
        if (format == ERowFormat::json) {
            objects.push_back("{" + JsonTextMember("set", outcome.setName) +
                              ", \"result\": " + JsonString(ResultWord(outcome.result)) +
                              ", \"rebuilt\": " + JsonNameArray(outcome.rebuiltFiles) +
                              ", \"checked_good\": " + (good ? "true" : "false") +
                              ", \"left_alone\": " + JsonNameArray(outcome.leftAlone) + "}");
        } else {
            out += TsvField(outcome.setName) + "\t" + ResultWord(outcome.result) + "\t" +
                   TsvNames(outcome.rebuiltFiles) + (good ? "\tyes\t" : "\tno\t") +
                   TsvNames(outcome.leftAlone) + "\n";
        }
    }
    if (format == ERowFormat::json) out = JsonArrayLines(objects);
    return out;
}

}  // namespace

int RunRepair(const CArgs& args) {
    const ERowFormat format = args.format;
    const bool quiet = args.quiet;
    const std::string& folder = args.folder;
    std::string error;

    CFolderSession session;
    CFolderDocument<CCliDocument>& document = session.document;
    CFolderView& view = session.view;
    if (args.noCache) document.SetSfvDbEnabled(false);
    document.SetVerbose(args.verbose);
    if (!document.Open(folder, error)) return UsageError(error);

    // The log is the table's text; beside JSON or TSV it goes to standard error.
    std::FILE* logOut = quiet ? nullptr : format == ERowFormat::table ? stdout : stderr;
    CRepairLog log(document.ProgressLine(), logOut);
    CParResolver resolver(document, log, session.prompt);
    // One repair of a folder at a time, held over the check too: another repair's
    // rebuilt files would make the check's verdicts stale. A dry run changes nothing and
    // needs no lock. On a file system without flocks the resolver says so in its log and
    // goes on.
    if (!args.dryRun) {
        const ERepairLock lock = TakeRepairLock(
            resolver.FolderLock(), document.GetFolder(),
            [&] {
                if (document.ProgressLine().Enabled())
                    WriteText(stderr, "fernhollow-cli: waiting for another repair of " +
                                          EscapeName(folder) + " to finish\n");
            },
            args.noWait ? std::function<bool(std::chrono::milliseconds)>()
                        : WaitUntilStopped(document));
        if (lock == ERepairLock::busy)
            return UsageError("another repair of " + EscapeName(folder) +
                              " is running (--no-wait given)");
        if (lock == ERepairLock::gaveUp) return kExitProblem;
        if (lock == ERepairLock::failed)
            return UsageError("cannot lock folder " + EscapeName(folder) + ": " +
                              SystemErrorText(LastErrorCode()));
    }

    // The check first, so that the intact files are known.
    document.Refresh();
    if (!document.RunCrcChecks()) {
        std::fprintf(stderr, "fernhollow-cli: cannot start the CRC worker\n");
        return kExitProblem;
    }

    const auto printRows = [&] {
        if (format != ERowFormat::table) return;
        view.SynchronizeDisplay();
        const std::string rows = FormatRows(ListedRows(view, document), ERowFormat::table,
                                            UseColour(args.colour, stdout));
        std::fwrite(rows.data(), 1, rows.size(), stdout);
    };

    // The refresh after the checks makes the plans, which the dry run prints and the
    // resolver carries out.
    const std::vector<CParSetPlan> planned = PlanAfterChecks(document);
    if (args.dryRun) {
        const std::string text = PlanText(planned, format);
        std::fwrite(text.data(), 1, text.size(), stdout);
        printRows();
        if (!quiet) PrintSummary(SummarizeFolder(document), folder, args.verbose);
        const bool good = std::all_of(planned.begin(), planned.end(),
                                      [](const CParSetPlan& plan) { return plan.CanRebuildAll(); });
        return good ? kExitOk : kExitProblem;
    }

    // A stop ends the work where it is; the rows then show what was finished.
    if (!document.StopRequested()) resolver.ResolvePar();
    bool good = resolver.AllSetsGood();
    // The restore verified each rebuilt file and keeps that as its check result; the
    // refresh brings the files to the records and the results to the layers.
    PlanAfterChecks(document);
    std::vector<CSetReport> reports;
    for (const CParSetOutcome& outcome : resolver.Outcomes()) {
        CSetReport report{&outcome, true};
        for (const std::string& name : outcome.rebuiltFiles) {
            if (document.IsRebuiltFileGood(name)) continue;
            WriteText(stderr,
                      "fernhollow-cli: rebuilt " + EscapeName(name) + " does not check good\n");
            report.checkedGood = false;
            good = false;
        }
        reports.push_back(report);
    }

    if (format == ERowFormat::table) {
        printRows();
    } else {
        const std::string text = OutcomeText(reports, format);
        std::fwrite(text.data(), 1, text.size(), stdout);
    }
    if (!quiet) PrintSummary(SummarizeFolder(document), folder, args.verbose);
    return good ? kExitOk : kExitProblem;
}

}  // namespace fh::cli
