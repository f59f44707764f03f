#include "cli/Summary.h"

#include <cstdio>
#include <map>

#include "cli/CliDocument.h"
#include "cli/Terminal.h"
#include "model/ArchiveVerdict.h"
#include "model/CFolderModel.h"
#include "platform/Text.h"

namespace fh::cli {

namespace {

std::string JoinNames(const std::vector<const CTroubledFile*>& files, bool details) {
    std::string text;
    for (const CTroubledFile* file : files) {
        if (!text.empty()) text += ", ";
        text += EscapeName(file->name);
        if (details && !file->detail.empty()) text += " (" + file->detail + ")";
    }
    return text;
}

}  // namespace

std::vector<CParSetPlan> PlanAfterChecks(CCliDocument& document) {
    document.Refresh();
    return document.ParPlans();
}

void PrintSummary(CFolderModel& model, const std::string& folder, bool verbose) {
    const CFolderSummary summary = SummarizeFolder(model);
    std::fflush(stdout);
    WriteText(stderr, SummaryText(summary, folder, verbose));
}

std::string ShellWord(const std::string& text) {
    const bool plain = !text.empty() && text.find_first_not_of(
                                            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                            "0123456789_-./+:,@%") == std::string::npos;
    if (plain) return text;
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string SummaryText(const CFolderSummary& summary, const std::string& folder, bool verbose) {
    std::string text;
    if (verbose)
        for (const std::string& base : summary.goodArchives) text += EscapeName(base) + ": good\n";
    if (summary.groups.empty() && summary.incompleteSets.empty())
        return text + Format("all %zu files good\n", summary.goodFiles);
    bool anyRebuildable = false;
    for (const CTroubledGroup& group : summary.groups) {
        const std::string title = group.base.empty() ? "other files" : EscapeName(group.base);
        if (group.files.empty()) {
            text += title + ": incomplete, no volume of it named\n";
            continue;
        }
        std::map<EFileTrouble, std::vector<const CTroubledFile*>> byTrouble;
        std::vector<const CTroubledFile*> rebuilt, notRebuilt;
        for (const CTroubledFile& file : group.files) {
            byTrouble[file.trouble].push_back(&file);
            (file.rebuildable ? rebuilt : notRebuilt).push_back(&file);
        }
        text += title + ": " + TroubleCounts(group) + "\n";
        for (const auto& [trouble, files] : byTrouble)
            text += Format("  %-13s", (std::string(TroubleWord(trouble)) + ":").c_str()) +
                    JoinNames(files, true) + "\n";
        if (notRebuilt.empty()) {
            text += group.files.size() == 1 ? "  the PAR set can rebuild it\n"
                    : group.files.size() == 2
                        ? "  the PAR set can rebuild both\n"
                        : Format("  the PAR sets can rebuild all %zu\n", group.files.size());
            anyRebuildable = true;
        } else if (!rebuilt.empty()) {
            text += "  the PAR sets can rebuild " + JoinNames(rebuilt, false) + ", not " +
                    JoinNames(notRebuilt, false) + "\n";
            anyRebuildable = true;
        } else {
            text += "  no PAR set here can rebuild " +
                    std::string(group.files.size() == 1 ? "it" : "them") + "\n";
        }
    }
    for (const std::string& set : summary.incompleteSets)
        text += "PAR set " + EscapeName(set) + ": no volume holds the whole file list\n";
    if (anyRebuildable)
        text += "to rebuild them, run `fernhollow-cli repair " +
                EscapeControls(ShellWord(folder), false) + "`\n";
    return text;
}

}  // namespace fh::cli
