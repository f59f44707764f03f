// Duplicates processing on real files in temporary folders; SFV files made by cksfv.

#include <gtest/gtest.h>

#include <map>

#include "../support/RecordingLog.h"
#include "../view/ViewTestSupport.h"
#include "checksums/FileHash.h"
#include "platform/Files.h"
#include "tools/core/Duplicates.h"

namespace fh::test {
namespace {

// The expected texts are spelled out here, so a change of wording in the log makes the tests fail.
constexpr const char* kSizeBased =
    "ORIGINAL exists but does not have an SFV parent. Check is based on file sizes.\r\n";
constexpr const char* kCrcBased =
    "ORIGINAL exists and has an SFV parent. Check is based on CRC.\r\n";
// Carries its own blank line at the end, so what follows is added directly; the other verdicts
// need an extra line end.
constexpr const char* kTrouble =
    "Trouble dealing with file. Maybe it is open in another app. Try again later.\r\n\r\n";

// The original is the name derived from the duplicate's, which can differ from the spelling on
// disk: for Y.TXT and y-0001.txt the log says y.txt.
std::string Examining(const std::string& duplicate, const std::string& original) {
    return "Examining DUPLICATE: " + duplicate + "\r\nORIGINAL: " + original + "\r\n";
}

// The last text of a pass, with no line end after it.
std::string Summary(int deleted, int renamed) {
    return Format("Deleted %d file(s)\r\nRenamed %d files(s)", deleted, renamed);
}

// The number needs four digits (x-01 fails), 0100 is refused, and the dot of the extension must
// follow it directly (x-0001rar fails). "Copy of" counts only at the start of the name, and its
// number needs a blank before the parenthesis. With two markers only the last is taken out.
TEST(DuplicateNameTest, PatternAndOriginalName) {
    const struct {
        const char* name;
        const char* original;  // nullptr: no duplicate form
    } cases[] = {
        {"x-0001.rar", "x.rar"},
        {"x-(0001).rar", "x.rar"},
        {"Movie-(0003).r05", "Movie.r05"},
        {"x-(0001.rar", "x.rar"},  // each parenthesis is optional on its own
        {"Copy of x.rar", "x.rar"},
        {"COPY OF x.rar", "x.rar"},
        {"Copy (2) of Movie.r05", "Movie.r05"},
        {"a-0001.b-0002.c", "a-0001.b.c"},  // the name before the marker is greedy
        {"x-0100.rar", nullptr},
        {"x-01.rar", nullptr},
        {"x-0001rar", nullptr},
        {"Copy(2) of x.rar", nullptr},
        {"A Copy of x.rar", nullptr},
        {"x.rar", nullptr},
    };
    for (const auto& c : cases) {
        std::string original;
        const bool matched = OriginalNameOf(c.name, original);
        EXPECT_EQ(matched, c.original != nullptr) << c.name;
        // For names that don't match, the test leaves open what original holds.
        if (c.original) {
            EXPECT_EQ(original, c.original) << c.name;
        }
    }
}

// A test writes its files, refreshes doc and then calls Run. The order matters because the pass
// decides from the model: a file that changes after the refresh affects whether a step succeeds,
// not which step is chosen.
class DuplicatesTest : public FolderViewTest {
protected:
    // Runs one pass on the model as refreshed now and returns the log.
    std::string Run() {
        CRecordingLog log;
        counters = ProcessDuplicatePairs(doc, log);
        return log.Joined();
    }
    void RequireCksfv() {
        if (!HaveTool("cksfv")) GTEST_SKIP() << "cksfv not installed";
    }
    // The folder's files and their contents, the SFV list left out.
    std::map<std::string, std::string> Files() {
        std::map<std::string, std::string> files;
        // Names that start with a dot are left out as well, so a comparison with this map says
        // nothing about them.
        ListFolder(dir.Path(), [&](std::string_view name, const CFileStatus&) {
            if (name != "list.sfv" && !name.starts_with("."))
                files[std::string(name)] = dir.Read(name);
        });
        return files;
    }
    // Made in a folder of its own, so that no helper file gets into the folder under test. The
    // same size and seed give the same bytes again.
    std::string Pattern(std::uint64_t size, std::uint32_t patternSeed) {
        CTempDir scratch;
        scratch.WritePattern("p", size, patternSeed);
        return scratch.Read("p");
    }
    // Reads the file as it is on disk at the time of the call. The value is printed without
    // leading zeros, so a CRC of 0x00012abc shows as 12abc.
    std::string CrcText(const std::string& name) {
        std::uint32_t crc = 0;
        CMd5 md5;
        EXPECT_EQ(HashFile(dir.PathOf(name), crc, md5), EHashResult::ok);
        return Format("Calculated CRC of DUPLICATE. Value: %x.\r\n", crc);
    }

    // Runs ahead of the test body, so the setting is in place before the test's own first refresh.
    DuplicatesTest() { doc.SetSfvDbEnabled(false); }

    // What the latest Run returned; another Run replaces the counts instead of adding to them.
    CDuplicatesCounters counters;
};

TEST_F(DuplicatesTest, NoDuplicatesGivesOnlyTheSummary) {
    Write({"a.rar", "b.txt"});
    doc.RefreshModel(false);
    // Without a pair there is no blank line either: the summary stands alone.
    EXPECT_EQ(Run(), Summary(0, 0));
}

// Cases 1 and 7 to 12: judged by file sizes.
TEST_F(DuplicatesTest, SizeCases) {
    // In cases 8 and 9 neither file counts as having the correct size, so the larger one wins: 500
    // against 1000 leaves the DUPLICATE's bytes under x.rar, and 1000 against 500 leaves x.rar as
    // it was. The y.txt rows come to the same results without the remark about a correct size.
    const struct {
        const char* title;
        std::vector<std::pair<const char*, std::uint64_t>> files;  // name, size (seed = index)
        const char* duplicate;
        const char* original;
        std::vector<std::string> texts;
        // The folder afterwards: name -> index of the file whose contents it holds.
        std::map<std::string, int> after;
        // A replace counts in both, as ORIGINAL is deleted and DUPLICATE renamed; a plain rename
        // gives 0 and 1.
        int deleted, renamed;
    } cases[] = {
        {"1: ORIGINAL missing",
         {{"x-0001.rar", 1000}},
         "x-0001.rar",
         "x.rar",
         {"Renamed DUPLICATE to ORIGINAL because ORIGINAL doesn't exist.\r\n"},
         {{"x.rar", 0}},
         0,
         1},
        {"1: with parentheses",
         {{"x-(0001).rar", 1000}},
         "x-(0001).rar",
         "x.rar",
         {"Renamed DUPLICATE to ORIGINAL because ORIGINAL doesn't exist.\r\n"},
         {{"x.rar", 0}},
         0,
         1},
        {"7: ORIGINAL has the largest size",
         {{"x.rar", 1000}, {"x-0001.rar", 1000}},
         "x-0001.rar",
         "x.rar",
         {kSizeBased, "Deleted DUPLICATE because ORIGINAL has correct size.\r\n"},
         {{"x.rar", 0}},
         1,
         0},
        {"8: DUPLICATE larger, neither right",
         {{"x.rar", 500}, {"x-0001.rar", 1000}},
         "x-0001.rar",
         "x.rar",
         {kSizeBased,
          "Replaced DUPLICATE with REAL because replacement has more correct size (Neither "
          "original or replacement file has correct size.)\r\n"},
         {{"x.rar", 1}},
         1,
         1},
        {"9: DUPLICATE smaller, neither right",
         {{"x.rar", 1000}, {"x-0001.rar", 500}},
         "x-0001.rar",
         "x.rar",
         {kSizeBased,
          "Deleted DUPLICATE because it is smaller or same size as ORIGINAL (Neither ORIGINAL "
          "nor DUPLICATE has correct size.)\r\n"},
         {{"x.rar", 0}},
         1,
         0},
        {"9: Copy of, larger ORIGINAL",
         {{"x.rar", 1000}, {"Copy of x.rar", 600}},
         "Copy of x.rar",
         "x.rar",
         {kSizeBased,
          "Deleted DUPLICATE because it is smaller or same size as ORIGINAL (Neither ORIGINAL "
          "nor DUPLICATE has correct size.)\r\n"},
         {{"x.rar", 0}},
         1,
         0},
        {"11: DUPLICATE larger",
         {{"y.txt", 500}, {"y-(0001).txt", 1000}},
         "y-(0001).txt",
         "y.txt",
         {kSizeBased, "Replaced ORIGINAL with DUPLICATE because DUPLICATE is larger.\r\n"},
         {{"y.txt", 1}},
         1,
         1},
        {"12: same size",
         {{"y.txt", 1000}, {"y-0001.txt", 1000}},
         "y-0001.txt",
         "y.txt",
         {kSizeBased, "Deleted DUPLICATE because it is smaller or same size as ORIGINAL.\r\n"},
         {{"y.txt", 0}},
         1,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // Each row has its own folder and document, so no file or model state carries over to the
        // next.
        CTempDir folder;
        CFolderDocument<CViewDocument> document{folder.Path()};
        std::vector<std::string> contents;
        // The seed follows the index (7, then 8), so files of equal size still differ in their
        // bytes. In cases 7 and 12 both have 1000 bytes, and only the contents tell which one
        // survived.
        for (std::size_t i = 0; i < c.files.size(); ++i) {
            folder.WritePattern(c.files[i].first, c.files[i].second,
                                static_cast<std::uint32_t>(i + 7));
            // Kept before the run, since the pass may delete or rename the file.
            contents.push_back(folder.Read(c.files[i].first));
        }
        document.RefreshModel(false);
        CRecordingLog log;
        const CDuplicatesCounters result = ProcessDuplicatePairs(document, log);

        // The log of one pair is its heading, the verdict texts, a blank line and then the
        // summary.
        std::string expected = Examining(c.duplicate, c.original);
        for (const std::string& text : c.texts) expected += text;
        expected += "\r\n" + Summary(c.deleted, c.renamed);
        EXPECT_EQ(log.Joined(), expected);
        EXPECT_EQ(result.deleted, c.deleted);
        EXPECT_EQ(result.renamed, c.renamed);

        std::map<std::string, std::string> after;
        // Unlike Files, this leaves out no name it is given, so a leftover file makes the row
        // fail.
        ListFolder(folder.Path(), [&](std::string_view name, const CFileStatus&) {
            after[std::string(name)] = folder.Read(name);
        });
        std::map<std::string, std::string> wanted;
        for (const auto& [name, index] : c.after) wanted[name] = contents[index];
        EXPECT_EQ(after, wanted);
    }
}

TEST_F(DuplicatesTest, VolumeNameWithoutHighestRecordIsLeftAlone) {
    // Case 10: only the disk layer has been refreshed, so no archive is known.
    Write({"x.rar", "x-0001.rar"});
    doc.RefreshDisk();
    // Only the basis of the check is logged; no verdict follows, and both counts stay at 0.
    EXPECT_EQ(Run(), Examining("x-0001.rar", "x.rar") + kSizeBased + "\r\n" + Summary(0, 0));
    EXPECT_TRUE(dir.Exists("x.rar"));
    EXPECT_TRUE(dir.Exists("x-0001.rar"));
}

TEST_F(DuplicatesTest, OriginalNotCheckedYetIsLeftAlone) {
    RequireCksfv();
    Write({"x.rar"});
    // Being listed here gives x.rar its SFV parent, which moves the decision from sizes to CRCs.
    ASSERT_TRUE(MakeSfv(dir, "list.sfv", {"x.rar"}));
    Write({"x-0001.rar"});
    // No Check() follows the refresh, unlike in DuplicatesCrcTest, and that leaves ORIGINAL
    // without a result.
    doc.RefreshModel(false);
    EXPECT_EQ(Run(), Examining("x-0001.rar", "x.rar") + kCrcBased +
                         "Ignored DUPLICATE because ORIGINAL has not been CRC'ed. Run CRCs and "
                         "try again later.\r\n\r\n" +
                         Summary(0, 0));
    EXPECT_TRUE(dir.Exists("x-0001.rar"));
}

// Cases 3 to 6: an SFV file lists the ORIGINAL, which has been checked.
class DuplicatesCrcTest : public DuplicatesTest, public ::testing::WithParamInterface<int> {};

// The list is made while x.rar holds the good bytes, so it records their CRC. Writing the bad
// bytes over them afterwards is what makes ORIGINAL fail its check in cases 4 to 6.
TEST_P(DuplicatesCrcTest, Case) {
    RequireCksfv();
    const int caseNumber = GetParam();
    // All three have 2000 bytes, so sizes can't decide a case, only contents.
    const std::string good = Pattern(2000, 1), bad = Pattern(2000, 2), other = Pattern(2000, 3);
    dir.Write("x.rar", good);
    ASSERT_TRUE(MakeSfv(dir, "list.sfv", {"x.rar"}));
    dir.Write("x.rar", caseNumber == 3 ? good : bad);
    // Case 3 sets a wrong DUPLICATE beside a good ORIGINAL, cases 4 and 5 a good one beside a bad
    // ORIGINAL, and case 6 a wrong one beside a bad ORIGINAL.
    dir.Write("x-0001.rar", caseNumber == 3 || caseNumber == 6 ? other : good);
    // The files of case 4 are those of case 5; only this entry keeps the DUPLICATE from being
    // hashed.
    if (caseNumber == 4) doc.unreadable.insert("x-0001.rar");
    doc.RefreshModel(false);
    // Needed between the refresh and the run: without a result for ORIGINAL the pass would ignore
    // the DUPLICATE.
    Check();

    // Built before the run, because CrcText reads x-0001.rar and the pass removes that name in
    // cases 5 and 6.
    std::string expected = Examining("x-0001.rar", "x.rar") + kCrcBased;
    std::map<std::string, std::string> after;
    switch (caseNumber) {
        case 3:
            expected += "Deleted DUPLICATE because ORIGINAL has valid CRC.\r\n";
            after = {{"x.rar", good}};
            break;
        case 4:
            // With no CRC for the DUPLICATE there is nothing to judge by, so both files stay, even
            // though the DUPLICATE holds the good bytes.
            expected +=
                "ORIGINAL does not have valid CRC.\r\nWas not able to CRC DUPLICATE. "
                "Will ignore it for now. Try again later.\r\n";
            after = {{"x.rar", bad}, {"x-0001.rar", good}};
            break;
        case 5:
            expected += "ORIGINAL does not have valid CRC.\r\n" + CrcText("x-0001.rar") +
                        "Replaced ORIGINAL with DUPLICATE because replacement matches CRC of "
                        "original file.\r\n";
            after = {{"x.rar", good}};
            break;
        case 6:
            // The bad ORIGINAL is kept: a DUPLICATE that doesn't match the listed CRC is no
            // better.
            expected += "ORIGINAL does not have valid CRC.\r\n" + CrcText("x-0001.rar") +
                        "Deleted DUPLICATE because it doesn't match CRC of ORIGINAL.\r\n";
            after = {{"x.rar", bad}};
            break;
    }
    // Case 4 changes nothing, case 5 is a replace and counts as both, and cases 3 and 6 only
    // delete.
    const int deleted = caseNumber == 4 ? 0 : 1, renamed = caseNumber == 5 ? 1 : 0;
    EXPECT_EQ(Run(), expected + "\r\n" + Summary(deleted, renamed));
    EXPECT_EQ(counters.deleted, deleted);
    EXPECT_EQ(counters.renamed, renamed);
    EXPECT_EQ(Files(), after);
}

// A new number needs its own branch in the switch; without one, after stays empty and the folder
// comparison fails.
INSTANTIATE_TEST_SUITE_P(SfvListsTheOriginal, DuplicatesCrcTest, ::testing::Values(3, 4, 5, 6));

TEST_F(DuplicatesTest, SecondDuplicateOfOneMissingOriginalFailsWithTroubleText) {
    Write({"x-0001.rar", "x-0002.rar"});
    const std::string first = dir.Read("x-0001.rar"), second = dir.Read("x-0002.rar");
    doc.RefreshModel(false);
    // At the refresh x.rar was missing for both pairs, so both ask for a rename. The first one
    // creates x.rar; the second finds the name taken and has to fail, not overwrite it, which
    // leaves one rename in the count.
    EXPECT_EQ(Run(), Examining("x-0001.rar", "x.rar") +
                         "Renamed DUPLICATE to ORIGINAL because ORIGINAL doesn't exist.\r\n\r\n" +
                         Examining("x-0002.rar", "x.rar") + kTrouble + Summary(0, 1));
    EXPECT_EQ(dir.Read("x.rar"), first);
    EXPECT_EQ(dir.Read("x-0002.rar"), second);
}

TEST_F(DuplicatesTest, FailedReplaceLeavesTheOriginalWhole) {
    Write({"y.txt"}, 500);
    Write({"y-0001.txt"}, 1000);
    const std::string original = dir.Read("y.txt");
    doc.RefreshModel(false);
    // The DUPLICATE goes between the scan and the run: the replace cannot happen.
    dir.Remove("y-0001.txt");
    // The model still holds 1000 against 500 bytes, so a replace is tried. ORIGINAL must not be
    // lost before the DUPLICATE can take its place, and a failed replace counts as neither a
    // delete nor a rename.
    EXPECT_EQ(Run(), Examining("y-0001.txt", "y.txt") + kSizeBased + kTrouble + Summary(0, 0));
    EXPECT_EQ(dir.Read("y.txt"), original);
}

TEST_F(DuplicatesTest, OriginalIsHandledInItsSpellingOnDisk) {
    Write({"Y.TXT"}, 500);
    Write({"y-0001.txt"}, 1000);
    const std::string duplicate = dir.Read("y-0001.txt");
    doc.RefreshModel(false);
    EXPECT_EQ(Run(), Examining("y-0001.txt", "y.txt") + kSizeBased +
                         "Replaced ORIGINAL with DUPLICATE because DUPLICATE is larger.\r\n\r\n" +
                         Summary(1, 1));
    // The pair is matched without regard to case, but the new contents go under Y.TXT. On a
    // case-sensitive file system, using y.txt as the target would leave two files.
    EXPECT_EQ(Files(), (std::map<std::string, std::string>{{"Y.TXT", duplicate}}));
}

TEST_F(DuplicatesTest, NamesAreShownEscaped) {
    Write({"a\nb-0001.txt"});
    doc.RefreshModel(false);
    // The line break in the name appears as a backslash and an n, so a name can't split a line of
    // the log.
    EXPECT_EQ(Run(),
              "Examining DUPLICATE: a\\nb-0001.txt\r\nORIGINAL: a\\nb.txt\r\n"
              "Renamed DUPLICATE to ORIGINAL because ORIGINAL doesn't exist.\r\n\r\n" +
                  Summary(0, 1));
    // The escaping is for display only: the file on disk gets the real line break.
    EXPECT_TRUE(dir.Exists("a\nb.txt"));
}

TEST_F(DuplicatesTest, RenameNeverReplacesAFileThatAppeared) {
    Write({"x-0001.rar"});
    doc.RefreshModel(false);
    // Written after the refresh, so the model still takes ORIGINAL as missing and the pass chooses
    // a rename. A plain POSIX rename would replace this file without a word.
    dir.Write("x.rar", "arrived meanwhile");
    EXPECT_EQ(Run(), Examining("x-0001.rar", "x.rar") + kTrouble + Summary(0, 0));
    EXPECT_EQ(dir.Read("x.rar"), "arrived meanwhile");
}

TEST_F(DuplicatesTest, DecisionsUseTheModelAsItStoodBeforeTheRun) {
    // y-0001.txt replaces y.txt; y-0002.txt then still sees the old, smaller y.txt.
    Write({"y.txt"}, 100);
    Write({"y-0001.txt"}, 1000);
    Write({"y-0002.txt"}, 500);
    const std::string second = dir.Read("y-0002.txt");
    doc.RefreshModel(false);
    const std::string log = Run();
    // The second verdict compares 500 with the recorded 100, although y.txt has 1000 bytes by
    // then. With fresh sizes, y-0002.txt would be deleted as the smaller one.
    EXPECT_NE(log.find(Examining("y-0002.txt", "y.txt") + kSizeBased +
                       "Replaced ORIGINAL with DUPLICATE because DUPLICATE is larger.\r\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(dir.Read("y.txt"), second);
    // Two replaces, each counted once as a delete and once as a rename.
    EXPECT_EQ(counters.deleted, 2);
    EXPECT_EQ(counters.renamed, 2);
}

TEST_F(DuplicatesTest, StopBetweenFilesStillPostsTheSummary) {
    Write({"a-0001.txt", "b-0001.txt"});
    doc.RefreshModel(false);
    // A stop while the first pair is handled ends the pass before the second.
    struct CStoppingLog final : CLog {
        CViewDocument& document;
        std::string all;
        explicit CStoppingLog(CViewDocument& d) : document(d) {}
        void PostLogText(const std::string& text) override {
            all += text;
            // The request already comes with the first text, yet the first pair is carried through
            // to its rename; the stop takes effect only before the next pair.
            document.RequestStop();
        }
    } log{doc};
    ProcessDuplicatePairs(doc, log);
    EXPECT_EQ(log.all, Examining("a-0001.txt", "a.txt") +
                           "Renamed DUPLICATE to ORIGINAL because ORIGINAL doesn't exist.\r\n\r\n" +
                           Summary(0, 1));
    EXPECT_TRUE(dir.Exists("b-0001.txt"));
}

TEST_F(DuplicatesTest, CancelledWarningOpensNoLogAndChangesNothing) {
    Write({"x-0001.rar"});
    doc.RefreshModel(false);
    CRecordingLog log;
    bool opened = false;
    prompt.answer = false;
    // The log comes from a callback, so it can be opened after the question is answered; opened
    // records whether that happened.
    EXPECT_FALSE(ProcessDuplicates(doc, [&]() -> CLog& {
        opened = true;
        return log;
    }));
    EXPECT_FALSE(opened);
    EXPECT_TRUE(dir.Exists("x-0001.rar"));
    // Exactly one question for the whole pass, with the value name under which its "don't show
    // again" choice is kept.
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].id, "CDuplicatesConfirmDlg");
    EXPECT_EQ(prompt.asked[0].hideValue, "chk_hide_duplicates_confirmation");

    prompt.answer = true;
    // Needs no new refresh, since the cancelled call left both the folder and the model as they
    // were.
    EXPECT_TRUE(ProcessDuplicates(doc, [&]() -> CLog& {
        opened = true;
        return log;
    }));
    EXPECT_TRUE(opened);
    EXPECT_TRUE(dir.Exists("x.rar"));
}

}  // namespace
}  // namespace fh::test
