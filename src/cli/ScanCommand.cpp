// fernhollow-cli scan: every folder of a tree judged by the core (tools/core/TreeScan.h),
// one line each as it is done, with the progress of the whole tree on a terminal.

#include <cstdio>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/Interrupt.h"
#include "cli/RowFormat.h"
#include "cli/Terminal.h"
#include "model/NameRules.h"
#include "platform/Text.h"
#include "tools/core/TreeScan.h"

namespace fh::cli {

namespace {

// The names of a folder's troubled files, by the columns of the line.
struct CTroubleNames {
    // Each vector keeps the order of the groups in the summary and of the files within a group, so
    // a name's place is the same from one scan to the next if the summary's is.
    std::vector<std::string> missing, bad, unreadable, pending;
    std::vector<std::string> badDetails;  // beside bad: "crc bad", "wrong size", ...
    // Counted over all troubles together, so rebuildable is at most troubled; RebuildWord compares
    // the two.
    std::size_t troubled = 0, rebuildable = 0;
};

// Flattens the summary's groups into one list per trouble: which archive a file belongs to is
// dropped here, since a line speaks for the whole folder.
CTroubleNames NamesOf(const CFolderSummary& summary) {
    CTroubleNames names;
    for (const CTroubledGroup& group : summary.groups)
        for (const CTroubledFile& file : group.files) {
            ++names.troubled;
            if (file.rebuildable) ++names.rebuildable;
            switch (file.trouble) {
                case EFileTrouble::missing:
                    names.missing.push_back(file.name);
                    break;
                case EFileTrouble::unreadable:
                    names.unreadable.push_back(file.name);
                    break;
                case EFileTrouble::pending:
                    names.pending.push_back(file.name);
                    break;
                case EFileTrouble::bad:
                case EFileTrouble::wrongSize:
                    names.bad.push_back(file.name);
                    // Pushed together with the name, so bad and badDetails keep the same length
                    // and index i means the same file in both. A wrong size gets fixed words
                    // instead of the file's own detail.
                    names.badDetails.push_back(
                        file.trouble == EFileTrouble::wrongSize ? "wrong size" : file.detail);
                    break;
            }
        }
    return names;
}

// Whether a repair rebuilds what is wrong: "yes" all of it, "partly", "no"; "-" when
// nothing is.
const char* RebuildWord(EFolderVerdict verdict, const CTroubleNames& names) {
    // Tested before the counts: a good folder has nothing to rebuild and would otherwise read
    // "no".
    if (verdict == EFolderVerdict::good || verdict == EFolderVerdict::unreadable) return "-";
    if (names.rebuildable == 0) return "no";
    // "yes" needs both the counts and the verdict: 3 of 3 files rebuildable in a repairable folder
    // give "yes", 2 of 3 give "partly", and 3 of 3 under another verdict still give "partly".
    return names.rebuildable == names.troubled && verdict == EFolderVerdict::repairable ? "yes"
                                                                                        : "partly";
}

// Joins the files rebuilt by every PAR set of the folder, in the order of the repairs; empty when
// no repair rebuilt anything, and then the table leaves out its "(rebuilt ...)" part.
std::vector<std::string> RebuiltNames(const CFolderJudgement& judgement) {
    std::vector<std::string> names;
    for (const CParSetOutcome& outcome : judgement.repairs)
        names.insert(names.end(), outcome.rebuiltFiles.begin(), outcome.rebuiltFiles.end());
    return names;
}

// Turns the callbacks of ScanTree into output: judged folders and walk problems become records on
// standard output through Line, the other calls only move the counters behind the progress line.
// Finish has to come after the last record, because it closes what Line left open.
class CScanPrinter final : public CScanObserver {
public:
    CScanPrinter(ERowFormat rowFormat, bool coloured) : format(rowFormat), colour(coloured) {}

    void FolderFound(const CFoundFolder&, std::size_t count) override {
        // The count is the running total, not an increment, so it replaces the old value.
        found = count;
        Show(false);
    }
    // A folder that cannot be listed still gets a record, built here as an unreadable judgement.
    // The message goes into summaryLine too, as that is the field Line prints. It counts as a
    // problem but not as done, which holds judged folders only.
    void WalkProblem(const std::string& path, const std::string& error) override {
        CFolderJudgement judgement;
        judgement.folder = path;
        judgement.verdict = EFolderVerdict::unreadable;
        judgement.error = "cannot list folder " + path + ": " + error;
        judgement.summaryLine = judgement.error;
        Line(judgement);
        ++problems;
    }
    void WalkDone(std::size_t count) override {
        found = count;
        walkDone = true;
        // Forced, so that the final total, now without its "+", is drawn even within the redraw
        // interval.
        Show(true);
    }
    void FolderJudged(const CFolderJudgement& judgement) override {
        ++done;
        // Any problem counted here or in WalkProblem makes RunScan return kExitProblem.
        if (IsFolderProblem(judgement.verdict)) ++problems;
        Line(judgement);
        Show(false);
    }
    void BytesChecked(std::uint64_t more) override {
        bytes += more;
        Show(false);
    }
    // No redraw here; the new total appears with the next Show.
    void ChecksQueued(std::size_t, std::uint64_t more) override { queuedBytes += more; }

    // After the scan of a root that could be walked: what a format prints even for no
    // folder, the end of the JSON array; the progress line gone.
    void Finish() {
        // Needed even though Print clears too: a table, or a TSV with records, prints nothing more
        // here.
        progress.Clear();
        if (format == ERowFormat::tsv && records == 0) Header();
        // Line ends a JSON record without a line break, so the closing text supplies it; with no
        // record the opening bracket was never printed and the whole empty array is written at
        // once.
        if (format == ERowFormat::json) Print(records == 0 ? "[]\n" : "\n]\n");
    }
    std::size_t Problems() const { return problems; }

private:
    void Print(const std::string& text) {
        // Both streams may share a terminal, so the progress line has to go before a record is
        // written. Clearing it also lets the next Show draw at once, without waiting for the
        // redraw interval.
        progress.Clear();
        std::fwrite(text.data(), 1, text.size(), stdout);
        // A line as soon as its folder is done, for a reader who acts on it.
        std::fflush(stdout);
    }

    void Show(bool force) {
        // Spares the formatting when there is no terminal to show it on.
        if (!progress.Enabled()) return;
        // While the walk still finds folders the total is open: "Scanning: 3 of 12+ folders"
        // becomes "3 of 12 folders" once it is done.
        std::string line =
            Format("Scanning: %zu of %zu%s folders", done, found, walkDone ? "" : "+");
        // The larger of the two counts serves as the total, so the line never claims more checked
        // than there is: 5 MB checked with 4 MB queued reads as 5 of 5.
        if (bytes != 0 || queuedBytes != 0)
            line += ", " + FormatSize(static_cast<std::int64_t>(bytes)) + " of " +
                    FormatSize(static_cast<std::int64_t>(std::max(bytes, queuedBytes))) +
                    " checked";
        progress.Show(line, force);
    }

    // The columns must stay in the order in which the TSV case of Line writes its fields.
    void Header() {
        Print(
            "Folder\tVerdict\tArchives\tMissing\tBad\tUnreadable\tPending\tCanRebuild"
            "\tRebuilt\tSummary\n");
    }

    void Line(const CFolderJudgement& judgement) {
        // The header waits for the first record, so a root that cannot be walked and yields none
        // prints no header.
        if (format == ERowFormat::tsv && records == 0) Header();
        const CTroubleNames names = NamesOf(judgement.summary);
        const std::vector<std::string> rebuilt = RebuiltNames(judgement);
        const char* word = FolderVerdictWord(judgement.verdict);
        switch (format) {
            case ERowFormat::table: {
                // Padded before the colour is added: escape sequences take bytes but no columns,
                // and padding afterwards would shift the folder names.
                std::string text = Format("%-11s  ", word);
                if (colour) {
                    // Every verdict but good and pending is red, a repairable folder included.
                    const EColour hue = judgement.verdict == EFolderVerdict::good ? EColour::green
                                        : judgement.verdict == EFolderVerdict::pending
                                            ? EColour::orange
                                            : EColour::red;
                    text = AnsiColour(hue) + text + kAnsiReset;
                }
                text += EscapeName(judgement.folder) + ": " + judgement.summaryLine;
                if (!rebuilt.empty()) {
                    std::string list;
                    for (const std::string& name : rebuilt)
                        list += (list.empty() ? "" : ", ") + EscapeName(name);
                    text += " (rebuilt " + list + ")";
                }
                Print(text + "\n");
                break;
            }
            case ERowFormat::tsv:
                Print(TsvField(judgement.folder) + "\t" + word + "\t" +
                      TsvNames(judgement.archives) + "\t" + TsvNames(names.missing) + "\t" +
                      TsvNames(names.bad) + "\t" + TsvNames(names.unreadable) + "\t" +
                      TsvNames(names.pending) + "\t" + RebuildWord(judgement.verdict, names) +
                      "\t" + TsvNames(rebuilt) + "\t" + TsvField(judgement.summaryLine) + "\n");
                break;
            case ERowFormat::json: {
                // Bad files become objects, as each carries a detail beside its name; the other
                // lists hold names alone.
                std::vector<std::string> bad;
                for (std::size_t i = 0; i < names.bad.size(); ++i)
                    bad.push_back("{" + JsonTextMember("name", names.bad[i]) + ", " +
                                  JsonTextMember("detail", names.badDetails[i]) + "}");
                std::string object =
                    "{" + JsonTextMember("folder", judgement.folder) +
                    ", \"verdict\": " + JsonString(word) +
                    ", \"archives\": " + JsonNameArray(judgement.archives) +
                    ", \"missing\": " + JsonNameArray(names.missing) +
                    ", \"bad\": " + JsonArray(bad) +
                    ", \"unreadable\": " + JsonNameArray(names.unreadable) +
                    ", \"pending\": " + JsonNameArray(names.pending) +
                    ", \"can_rebuild\": " + JsonString(RebuildWord(judgement.verdict, names)) +
                    ", \"rebuilt\": " + JsonNameArray(rebuilt) +
                    Format(", \"files\": %zu, \"bytes\": %llu", judgement.files,
                           static_cast<unsigned long long>(judgement.bytes)) +
                    ", " + JsonTextMember("summary", judgement.summaryLine) + "}";
                // The separator goes before the record, since nobody knows yet whether another
                // follows. The first one opens the array instead, and the output is complete JSON
                // only after Finish.
                Print((records == 0 ? "[\n  " : ",\n  ") + object);
                break;
            }
        }
        // Raised last: the tests for the header and the opening bracket above need the number of
        // records before this one.
        ++records;
    }

    const ERowFormat format;
    const bool colour;
    CProgressLine progress;
    // records also counts folders that could not be listed: 5 judged and 1 unlistable give done 5
    // and records 6.
    std::size_t found = 0, done = 0, problems = 0, records = 0;
    std::uint64_t bytes = 0, queuedBytes = 0;
    bool walkDone = false;
};

}  // namespace

int RunScan(const CArgs& args) {
    CScanOptions options;
    // A repair rests on checked files, so asking for one turns the checks on as well.
    options.judge.check = args.check || args.repair;
    options.judge.repair = args.repair;
    options.judge.useCache = !args.noCache;
    options.maxDepth = args.depth;

    CStopSignal stop;
    const CStopTarget stopTarget(stop);
    CScanPrinter printer(args.format, UseColour(args.colour, stdout));
    const CScanTotals totals = ScanTree(args.folder, options, printer, stop);
    // Returns before Finish, so a bad root leaves no empty array or header on standard output.
    if (!totals.rootOk) return UsageError(totals.error);
    printer.Finish();
    return printer.Problems() != 0 ? kExitProblem : kExitOk;
}

}  // namespace fh::cli
