#pragma once
// What is wrong with a folder, for people, as every front end says it: per archive with a
// problem, which volumes are missing, bad, unreadable or not checked, by name, and whether
// the PAR sets' plans rebuild them; each PAR set whose file list is incomplete. The folder
// verdict (CFolderModel::HasProblem) is this summary's: whatever it names is a problem.

#include <cstddef>
#include <string>
#include <vector>

namespace fh {

class CFolderModel;

enum class EFileTrouble { missing, bad, unreadable, pending, wrongSize };

struct CTroubledFile {
    std::string name;
    EFileTrouble trouble = EFileTrouble::missing;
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

    bool AllGood() const { return groups.empty() && incompleteSets.empty(); }
};

// How much is wrong with a group, worst last: each file counts by its trouble (rebuilt by
// a PAR set's plan: repairable; not checked yet; missing; bad, unreadable or of the wrong
// size: broken) and the group as its worst file; a group that names no file (its archive's
// judgement alone is a problem) is incomplete. The one decision behind an archive's verdict
// (ArchiveVerdict.h) and a folder's (tools/core/FolderJudgement.h).
enum class ETroubleDegree { none, notChecked, repairable, incomplete, broken };
ETroubleDegree DegreeOf(const CTroubledGroup& group);

// From the model and its PAR sets' plans as the last refresh (or a file's check since)
// made them.
CFolderSummary SummarizeFolder(CFolderModel& model);

// The summary as text for people, the lines `check` ends with; folder as the user gave
// it, for the repair command the text suggests; verbose also names every archive found
// good.
std::string SummaryText(const CFolderSummary& summary, const std::string& folder,
                        bool verbose = false);

// The same in one line, without the repair command: per archive with a problem its troubles
// with their names and whether the PAR sets rebuild them, "; " between archives.
std::string SummaryLine(const CFolderSummary& summary);

// The text quoted for a POSIX shell when it needs it.
std::string ShellWord(const std::string& text);

}  // namespace fh
