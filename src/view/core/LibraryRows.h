#pragma once
// What the library window shows of each folder under its root: the folder's verdict as
// every front end words it, its archives, the summary, its age and size; the row colour,
// the order of each column and the problem filter. The list widget only shows these.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "view/core/RowTexts.h"

namespace fh {

// How far a folder's judgement has come: not yet judged, judged from what its cache
// knows, or every file of it checked.
enum class ELibraryState { waiting, judged, checked };

struct CLibraryFolder {
    std::string folder;   // absolute, no final '/' (but for "/")
    std::string verdict;  // the verdict word, as `scan` prints it
    // How bad: 0 for nothing wrong, more for worse (the verdict's place in the core's
    // list of verdicts, which runs from the best).
    int severity = 0;
    bool problem = false;  // what makes `scan` exit 1
    bool pending = false;  // the problem is only files not checked yet
    ELibraryState state = ELibraryState::waiting;
    std::size_t archives = 0;
    std::string summary;      // the summary text, as `check` prints it (lines)
    std::int64_t newest = 0;  // the newest file's modification, seconds since 1970 UTC
    std::int64_t size = 0;    // the bytes of its files
};

// The columns: 0 "Folder", 1 "Verdict", 2 "Archives", 3 "Days", 4 "Size", 5 "Summary".
enum ELibraryColumn : int {
    folderColumn,
    verdictColumn,
    archivesColumn,
    daysColumn,
    sizeColumn,
    summaryColumn,
    libraryColumnCount
};

// The folder as the list names it: its path under root ("." for the root itself).
std::string LibraryFolderName(const std::string& root, const std::string& folder);
// The summary on one line: its lines joined by "; ", runs of blanks made one.
std::string OneLineSummary(const std::string& summary);
// Whole days since the folder's newest file, as the folder list counts an archive's age.
std::int64_t LibraryDays(const CLibraryFolder& folder, std::int64_t now);
// The text of one column.
std::string LibraryColumnText(const CLibraryFolder& folder, const std::string& root, int column,
                              std::int64_t now);
// Green for a folder with nothing wrong, orange for one whose files are only not checked
// yet (as the folder list shows pending), red for one with a problem, grey while it
// waits for its judgement.
EColour LibraryColour(const CLibraryFolder& folder);
// The order of a column, ascending: folders by name (without case), verdicts from the
// worst to the best (the folders still waiting after all), archives, days (the newest
// folder first) and sizes by number; ties by name.
bool LibraryLess(const CLibraryFolder& a, const CLibraryFolder& b, int column);
// Whether the folder shows while only problems are shown.
bool ShowsAsProblem(const CLibraryFolder& folder);

// The status bar's panes while the library window is active: how many folders have a
// problem of how many, the library's bytes, the free space of the root's file system.
std::string LibraryProblemsPaneText(const std::vector<CLibraryFolder>& folders);
std::string LibrarySizePaneText(const std::vector<CLibraryFolder>& folders);
std::string LibraryFreePaneText(const std::string& root);

}  // namespace fh
