// fernhollow-cli repair: check the folder, rebuild what the PAR sets can rebuild, check the
// rebuilt files again, print the resolver's log and the archive rows.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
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

// The log window of the command line: standard output, each text as it comes, without the
// progress ticks of a restore ("0%", ".", "10%" ... "100%\n"); the progress goes to the
// progress line on a terminal instead, from the numbers posted beside the ticks. The texts
// carry names from PAR file lists, escaped by the resolver; control characters are
// escaped once more here, so that no text can drive the terminal.
class CRepairLog final : public CLog {
public:
    // out: where the log goes (nullptr: nowhere).
    CRepairLog(CProgressLine& progress, std::FILE* out) : progress(progress), out(out) {}

    void PostLogText(const std::string& text) override {
        if (text == "0%") {
            restoring = true;
            return;
        }
        if (restoring) {
            if (text == "100%\n") {
                restoring = false;
                progress.Clear();
                return;
            }
            if (text == "." || IsTenPercent(text)) return;
            // "READ ERROR" and the like end the ticks' line; here they start a line of their
            // own, and whatever follows starts the next.
            restoring = false;
            progress.Clear();
            Write(text);
            lineOpen = !text.ends_with('\n');
            return;
        }
        Write(lineOpen && !text.starts_with('\n') ? "\n" + text : text);
        lineOpen = false;
    }

    void PostProgress(std::uint64_t done, std::uint64_t total) override {
        progress.Show("Restoring: " + FormatSize(std::int64_t(done)) + " of " +
                      FormatSize(std::int64_t(total)) + " folded");
        if (done == total) progress.Clear();
    }

    void Write(const std::string& text) {
        if (out) WriteText(out, EscapeControls(text, true));
    }

private:
    static bool IsTenPercent(const std::string& text) {
        return text.size() == 3 && text[0] >= '1' && text[0] <= '9' && text[1] == '0' &&
               text[2] == '%';
    }

    CProgressLine& progress;
    std::FILE* out;
    bool restoring = false;
    bool lineOpen = false;  // an error text ended the ticks without a line end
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

// [{"name": ...}, ...]: objects, so that a name that is not UTF-8 keeps its bytes beside it.
std::string JsonNameArray(const std::vector<std::string>& names) {
    std::vector<std::string> objects;
    for (const std::string& name : names)
        objects.push_back("{" + JsonTextMember("name", name) + "}");
    return JsonArray(objects);
}

// "a/b": the names of a TSV field; no file name holds a '/'.
std::string TsvNames(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& name : names) out += (out.empty() ? "" : "/") + TsvField(name);
    return out;
}

// What a dry run prints: per set, the files it would rebuild and from which volume.
std::string PlanText(const std::vector<CParSetPlan>& plans, ERowFormat format) {
    std::string out = format == ERowFormat::tsv ? "Set\tCanRebuild\tRebuild\tLeftAlone\n" : "";
    std::vector<std::string> objects;
    for (const CParSetPlan& plan : plans) {
        std::vector<std::string> names;
        for (const auto& file : plan.rebuild) names.push_back(file.name);
        const bool can = plan.CanRebuildAll();
        switch (format) {
            case ERowFormat::json: {
                std::vector<std::string> rebuild;
                for (const auto& file : plan.rebuild)
                    rebuild.push_back("{" + JsonTextMember("name", file.name) + ", " +
                                      JsonTextMember("volume", file.volume) + "}");
                std::string object = "{" + JsonTextMember("set", plan.setName) +
                                     ", \"can_rebuild\": " + (can ? "true" : "false") +
                                     ", \"rebuild\": " + JsonArray(rebuild) +
                                     ", \"left_alone\": " + JsonNameArray(plan.leftAlone);
                if (plan.par2)
                    object += Format(", \"blocks_needed\": %llu, \"blocks_available\": %llu",
                                     static_cast<unsigned long long>(plan.blocksNeeded),
                                     static_cast<unsigned long long>(plan.blocksAvailable));
                objects.push_back(object + "}");
                break;
            }
            case ERowFormat::tsv:
                out += TsvField(plan.setName) + (can ? "\tyes\t" : "\tno\t") + TsvNames(names) +
                       "\t" + TsvNames(plan.leftAlone) + "\n";
                break;
            case ERowFormat::table: {
                out += "Set " + EscapeName(plan.setName) + ": ";
                if (plan.listIncomplete)
                    out += "no volume holds the whole file list; nothing can be rebuilt\n";
                else if (plan.rebuild.empty())
                    out += "nothing to rebuild\n";
                else if (plan.unrepresentable)
                    out += "cannot be restored: it protects too many files\n";
                else
                    out += can ? "would rebuild\n" : "cannot rebuild everything\n";
                for (const auto& file : plan.rebuild)
                    out += "  " + EscapeName(file.name) +
                           (plan.par2             ? "\n"
                            : file.volume.empty() ? "  (no recovery volume left)\n"
                                                  : "  from " + EscapeName(file.volume) + "\n");
                if (plan.par2 && !plan.rebuild.empty())
                    out += Format("  %llu recovery blocks needed, %llu usable\n",
                                  static_cast<unsigned long long>(plan.blocksNeeded),
                                  static_cast<unsigned long long>(plan.blocksAvailable));
                if (!can && plan.volumesUnchecked)
                    out += "  some recovery volumes are not checked yet\n";
                for (const std::string& name : plan.leftAlone)
                    out +=
                        "  " + EscapeName(name) + "  (left alone: its name cannot be used here)\n";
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
    // needs no lock.
    if (!args.dryRun) {
        CFolderLock& lock = resolver.FolderLock();
        if (!lock.Open(document.GetFolder()))
            return UsageError("cannot lock folder " + EscapeName(folder) + ": " +
                              SystemErrorText(LastErrorCode()));
        // On a file system without flocks the resolver says so in its log and goes on.
        if (!lock.TryAcquire() && LastErrorCode() == EWOULDBLOCK) {
            if (args.noWait)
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

    if (args.dryRun) {
        const std::vector<CParSetPlan> plans = PlanAfterChecks(document, resolver);
        const std::string text = PlanText(plans, format);
        std::fwrite(text.data(), 1, text.size(), stdout);
        printRows();
        if (!quiet) PrintSummary(document, view, plans, folder, args.verbose);
        const bool good = std::all_of(plans.begin(), plans.end(), [](const CParSetPlan& plan) {
            return plan.CanRebuildAll() && plan.leftAlone.empty();
        });
        return good ? kExitOk : kExitProblem;
    }

    // A stop ends the work where it is; the rows then show what was finished.
    if (!document.StopRequested()) resolver.ResolvePar();
    bool good = resolver.AllSetsGood();
    // Rebuilt files join the records and are read once more; the plans' refresh brings the
    // results to the layers.
    document.Refresh();
    if (!document.StopRequested() && !document.RunRecheck(resolver.RebuiltFiles())) {
        std::fprintf(stderr, "fernhollow-cli: cannot start the CRC worker\n");
        return kExitProblem;
    }
    const std::vector<CParSetPlan> plans = PlanAfterChecks(document, resolver);
    std::vector<CSetReport> reports;
    for (const CParSetOutcome& outcome : resolver.Outcomes()) {
        CSetReport report{&outcome, true};
        for (const std::string& name : outcome.rebuiltFiles) {
            if (!document.StopRequested() && document.IsRebuiltFileGood(name)) continue;
            WriteText(stderr, "fernhollow-cli: rebuilt " + EscapeName(name) +
                                  (document.StopRequested() ? " was not checked again\n"
                                                            : " does not check good\n"));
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
    if (!quiet) PrintSummary(document, view, plans, folder, args.verbose);
    return good ? kExitOk : kExitProblem;
}

}  // namespace fh::cli
