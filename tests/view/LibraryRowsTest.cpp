// The library's rows: names under the root, the one-line summary, the colours and the
// order of each column.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "view/core/LibraryRows.h"

namespace fh {
namespace {

// A fixed clock, so the expected day counts don't depend on when the test runs.
constexpr std::int64_t kNow = 1'700'000'000;
constexpr std::int64_t kDay = 86400;

// Derives the flags from the arguments so that a row can't contradict itself: a severity above 0
// makes it a problem, and the exact text "not checked" makes it pending as well.
CLibraryFolder Judged(std::string folder, std::string verdict, int severity, std::int64_t days,
                      std::int64_t size) {
    CLibraryFolder row;
    row.folder = std::move(folder);
    row.verdict = std::move(verdict);
    row.severity = severity;
    row.problem = severity > 0;
    row.pending = row.verdict == "not checked";
    row.state = ELibraryState::judged;
    // The extra minute keeps the age off the exact day boundary: 3 days give 259260 seconds, which
    // still divide to 3 whole days.
    row.newest = kNow - days * kDay - 60;
    row.size = size;
    return row;
}

TEST(LibraryRows, NamesTextsAndColours) {
    EXPECT_EQ(LibraryFolderName("/d", "/d"), ".");
    EXPECT_EQ(LibraryFolderName("/d", "/d/a/b"), "a/b");
    // This root already ends in its slash, so skipping one more character after it would lose the
    // "a".
    EXPECT_EQ(LibraryFolderName("/", "/a"), "a");
    // Only a whole folder name counts as the root's.
    EXPECT_EQ(LibraryFolderName("/d", "/dx/a"), "/dx/a");

    // Line breaks turn into "; ", indents go and the run of blanks after "missing:" shrinks to
    // one; the final line break adds no separator.
    EXPECT_EQ(OneLineSummary("a.rar: 1 missing\n  missing:     a.r00\n  no PAR set here can "
                             "rebuild it\n"),
              "a.rar: 1 missing; missing: a.r00; no PAR set here can rebuild it");
    EXPECT_EQ(OneLineSummary("all 3 files good\n"), "all 3 files good");
    EXPECT_EQ(OneLineSummary("\n\n"), "");

    const CLibraryFolder good = Judged("/d/a", "good", 0, 3, 2048);
    EXPECT_EQ(LibraryColumnText(good, "/d", folderColumn, kNow), "a");
    EXPECT_EQ(LibraryColumnText(good, "/d", daysColumn, kNow), "3");
    EXPECT_EQ(LibraryColumnText(good, "/d", sizeColumn, kNow), "2.0 KB");
    // libraryColumnCount is one past the last column, so this index must give an empty text.
    EXPECT_EQ(LibraryColumnText(good, "/d", libraryColumnCount, kNow), "");
    CLibraryFolder waiting;
    waiting.folder = "/d/b";
    // A folder not judged yet shows its name only.
    for (int column = verdictColumn; column < libraryColumnCount; ++column)
        EXPECT_EQ(LibraryColumnText(waiting, "/d", column, kNow), "") << column;

    EXPECT_EQ(LibraryColour(good), EColour::green);
    EXPECT_EQ(LibraryColour(Judged("/d/c", "not checked", 1, 0, 0)), EColour::orange);
    EXPECT_EQ(LibraryColour(Judged("/d/c", "broken", 3, 0, 0)), EColour::red);
    EXPECT_EQ(LibraryColour(waiting), EColour::grey);
    EXPECT_FALSE(ShowsAsProblem(waiting));
    EXPECT_TRUE(ShowsAsProblem(Judged("/d/c", "repairable", 2, 0, 0)));
}

TEST(LibraryRows, EachColumnHasItsOrderWithTiesByName) {
    CLibraryFolder waiting;
    waiting.folder = "/d/W";
    // b stands before a with equal severity, so a stable sort alone would leave them that way
    // round; the tie-break by name has to come from LibraryLess.
    const std::vector<CLibraryFolder> rows = {
        Judged("/d/b", "good", 0, 5, 300),
        Judged("/d/A", "broken", 3, 1, 100),
        Judged("/d/c", "repairable", 2, 9, 200),
        Judged("/d/a", "good", 0, 2, 100),
        waiting,
    };
    const auto order = [&](int column) {
        std::vector<CLibraryFolder> sorted = rows;
        std::stable_sort(sorted.begin(), sorted.end(), [column](const auto& a, const auto& b) {
            return LibraryLess(a, b, column);
        });
        std::vector<std::string> names;
        for (const CLibraryFolder& row : sorted) names.push_back(row.folder.substr(3));
        return names;
    };
    // Names compare without regard to case, or W would come before a. Sizes go upwards: the
    // unjudged W first, then A and a with 100, c with 200 and b with 300.
    const struct {
        int column;
        std::vector<std::string> names;
    } cases[] = {
        {folderColumn, {"A", "a", "b", "c", "W"}},
        // The worst first, what still waits last.
        {verdictColumn, {"A", "c", "a", "b", "W"}},
        // The newest first; a folder with no time counts as the oldest.
        {daysColumn, {"A", "a", "b", "c", "W"}},
        {sizeColumn, {"W", "A", "a", "c", "b"}},
    };
    for (const auto& test : cases) EXPECT_EQ(order(test.column), test.names) << test.column;
}

}  // namespace
}  // namespace fh
