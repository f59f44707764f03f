/*
 * Compares the plain-text report on a folder's troubled files with the exact text expected, and
 * checks the quoting of the folder name in the repair command that ends it. Each case pairs a
 * CFolderSummary with its whole output, so a change in wording, order or padding fails here.
 */
#include "cli/Summary.h"

#include <gtest/gtest.h>

namespace fh::cli {
namespace {

// The detail comes last so that it can be left out, whereas the braces below follow the member
// order of CTroubledFile.
CTroubledFile File(const char* name, EFileTrouble trouble, bool rebuildable,
                   const char* detail = "") {
    return {name, trouble, detail, rebuildable};
}

struct CSummaryCase {
    // Shown when a case fails; the test names use the index, since titles with spaces are not
    // valid there.
    const char* title;
    CFolderSummary summary;
    const char* text;
};

// Shares its name with the function under test, so the test body has to call that one as
// fh::SummaryText.
class SummaryText : public ::testing::TestWithParam<CSummaryCase> {};

TEST_P(SummaryText, SaysWhatIsWrongAndWhatCanBeRebuilt) {
    EXPECT_EQ(fh::SummaryText(GetParam().summary, "my folder"), GetParam().text)
        << GetParam().title;
}

// Troubles are grouped by kind, not by input order: in the third case the pending file is given
// first but printed after the missing one. A group with an empty name prints as "other files". The
// repair line appears only if at least one file is rebuildable, so the case with just an
// incomplete set has none. That set also keeps "all 5 files good" from being printed.
INSTANTIATE_TEST_SUITE_P(
    Cases, SummaryText,
    ::testing::Values(
        CSummaryCase{"nothing wrong", {{}, {"a"}, 7, {}}, "all 7 files good\n"},
        CSummaryCase{"some rebuildable, some not, and files outside the archives",
                     {{{"show",
                        {File("show.r00", EFileTrouble::missing, true),
                         File("show.r01", EFileTrouble::bad, false, "crc bad"),
                         File("show.r02", EFileTrouble::missing, false)}},
                       {"", {File("x.nfo", EFileTrouble::unreadable, false)}}},
                      {},
                      3,
                      {}},
                     "show: 2 missing, 1 bad\n"
                     "  missing:     show.r00, show.r02\n"
                     "  bad:         show.r01 (crc bad)\n"
                     "  the PAR sets can rebuild show.r00, not show.r01, show.r02\n"
                     "other files: 1 unreadable\n"
                     "  unreadable:  x.nfo\n"
                     "  no PAR set here can rebuild it\n"
                     "to rebuild them, run `fernhollow-cli repair 'my folder'`\n"},
        CSummaryCase{"an incomplete archive with no volume named, and a name that would "
                     "drive the terminal",
                     {{{"old", {}},
                       {"e\x1b[2J",
                        {File("e\x1b[2J.rar", EFileTrouble::pending, true),
                         File("e\x1b[2J.r00", EFileTrouble::wrongSize, true),
                         File("e\x1b[2J.r01", EFileTrouble::missing, true)}}},
                      {},
                      0,
                      {}},
                     "old: incomplete, no volume of it named\n"
                     "e\\x1b[2J: 1 missing, 1 not checked, 1 wrong size\n"
                     "  missing:     e\\x1b[2J.r01\n"
                     "  not checked: e\\x1b[2J.rar\n"
                     "  wrong size:  e\\x1b[2J.r00\n"
                     "  the PAR sets can rebuild all 3\n"
                     "to rebuild them, run `fernhollow-cli repair 'my folder'`\n"},
        CSummaryCase{"only a set whose file list is incomplete",
                     {{}, {"a"}, 5, {"set"}},
                     "PAR set set: no volume holds the whole file list\n"},
        CSummaryCase{
            "a rebuildable volume, and a set whose file list is "
            "incomplete and whose name would drive the terminal",
            {{{"show", {File("show.r00", EFileTrouble::missing, true)}}}, {}, 2, {"s\x1b[2J"}},
            "show: 1 missing\n"
            "  missing:     show.r00\n"
            "  the PAR set can rebuild it\n"
            "PAR set s\\x1b[2J: no volume holds the whole file list\n"
            "to rebuild them, run `fernhollow-cli repair 'my folder'`\n"}),
    [](const auto& test) { return "case" + std::to_string(test.index); });

TEST(ShellWord, QuotesWhatAShellWouldSplitOrExpand) {
    EXPECT_EQ(ShellWord("/srv/down-loads/a_b.1"), "/srv/down-loads/a_b.1");
    // Nothing expands inside single quotes. A quote in the name closes them, adds an escaped quote
    // and opens them again.
    EXPECT_EQ(ShellWord("it's $HOME"), "'it'\\''s $HOME'");
    // Without the quotes an empty word would vanish from the command line.
    EXPECT_EQ(ShellWord(""), "''");
}

}  // namespace
}  // namespace fh::cli
