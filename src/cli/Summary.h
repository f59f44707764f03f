#pragma once
// The lines that check and repair end with, on standard error, for people: per archive
// with a problem, which volumes are missing, bad, unreadable or not checked, by name, and
// whether the PAR sets can rebuild them; each PAR set whose file list is incomplete; one
// line when all is well.

#include <string>
#include <vector>

#include "model/CParResolver.h"

namespace fh {
class CFolderModel;
class CFolderView;
}  // namespace fh

namespace fh::cli {

class CCliDocument;

enum class EFileTrouble { missing, bad, unreadable, pending, wrongSize };

struct CTroubledFile {
    std::string name;
    EFileTrouble trouble;
    std::string detail;        // "crc bad", "md5 bad", ... as the row says it
    bool rebuildable = false;  // a PAR set's plan rebuilds it
};

// One archive (base name as displayed), or the other files of the folder (empty base).
struct CTroubledGroup {
    std::string base;
    std::vector<CTroubledFile> files;
};

struct CFolderSummary {
    std::vector<CTroubledGroup> groups;  // archives in key order, then the other files
    std::vector<std::string> goodArchives;
    std::size_t goodFiles = 0;  // files on disk that a list or an archive knows
    // PAR sets whose file list no volume holds whole: which files they protect is not known.
    std::vector<std::string> incompleteSets;
};

// From the model after its checks; plans are the PAR sets' plans (PlanAfterChecks). Files
// and archives are judged by the model's parts of HasProblem, so that whatever makes check
// exit 1 has a line.
CFolderSummary SummarizeFolder(CFolderModel& model, CFolderView& view,
                               const std::vector<CParSetPlan>& plans);

// The summary's text; folder as the user gave it, for the command to run; verbose also
// names every archive found good.
std::string SummaryText(const CFolderSummary& summary, const std::string& folder,
                        bool verbose = false);

// The PAR sets' plans once the checks are done. The refresh first finds the intact slices
// of the PAR2 files the checks found damaged; until it has, such a file counts whole.
std::vector<CParSetPlan> PlanAfterChecks(CCliDocument& document, CParResolver& resolver);
// The same for a command that restores nothing: planning writes nothing to a log.
std::vector<CParSetPlan> PlanAfterChecks(CCliDocument& document, CPrompt& prompt);

// Writes the summary on standard error, after the rows on standard output are out.
void PrintSummary(CFolderModel& model, CFolderView& view, const std::vector<CParSetPlan>& plans,
                  const std::string& folder, bool verbose);

// The folder quoted for a POSIX shell when it needs it.
std::string ShellWord(const std::string& text);

}  // namespace fh::cli
