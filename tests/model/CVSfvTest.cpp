// The SFV layer: parsing SFV lines, scanning the folder's SFV files, the quick refresh,
// selection conversion, the verdicts and the refresh chain.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ParTestSupport.h"
#include "TestDocument.h"
#include "model/CVSfv.h"
#include "model/ListFileLimit.h"
#include "platform/Text.h"

namespace fh::test {
namespace {

using CProgress = std::vector<std::pair<std::string, int>>;

class SfvTest : public ::testing::Test {
protected:
    void Refresh(bool quick = false) { doc.RefreshSfv(quick); }
    // key -> "name|crc|sfvName" of every child, in key order.
    std::vector<std::string> Children() {
        std::vector<std::string> out;
        std::string key;
        CVSfvCont record;
        for (CSfvPosition p = doc.GetSfvStartPosition(); p;) {
            doc.GetNextSfv(p, key, record);
            out.push_back(key + "=" + record.name + "|" + Format("%08X", record.crc) + "|" +
                          record.sfvName);
        }
        return out;
    }
    using Strings = std::vector<std::string>;

    CTempDir dir;
    CFolderDocument<CTestDocument<CVSfv>> doc{dir.Path()};
};

TEST(SfvLine, Parse) {
    struct {
        std::string line;
        bool ok;
        const char* name;
        std::uint32_t crc;
    } cases[] = {
        {"movie.r00 1A2B3C4D", true, "movie.r00", 0x1A2B3C4D},
        {"Part One.rar   DEADBEEF", true, "Part One.rar", 0xDEADBEEF},
        {"a.rar1234abcd", true, "a.rar", 0x1234ABCD},
        // The last 8 characters are the CRC, a trailing blank included.
        {"a.rar 1234ABCD ", true, "a.rar 1", 0x234ABCD},
        {" ;lead.rar 00000001", true, " ;lead.rar", 1},
        {"\tname\t00000002", true, "\tname", 2},
        {"x12345678", true, "x", 0x12345678},
        {"12345678", false, "", 0},
        {"short", false, "", 0},
        {"", false, "", 0},
        {"; comment line 12345678", false, "", 0},
        {"         12345678", false, "", 0},
        // Read as "%x": leading blanks, a sign, a 0x prefix, up to the first non-digit.
        {"a.rar  0x1A2B3C", true, "a.rar", 0x1A2B3C},
        {"a.rar   -000001", true, "a.rar", 0xFFFFFFFF},
        {"a.rar   12zz34", true, "a.rar", 0x12},
        {"a.rar zzzzzzzz", true, "a.rar", 0},
        {"a.rar\t\t1234567\t", true, "a.rar", 0x1234567},
        {std::string("nul.rar\0 12345678", 17), false, "", 0},
        {std::string("nul.rar 1234\0"
                     "5678",
                     17),
         true, "nul.", 0x0},
        {std::string(1024, 'n') + "12345678", true, "", 0x12345678},
        {std::string(1025, 'n') + "12345678", false, "", 0},
    };
    for (const auto& c : cases) {
        std::string name = "unset";
        std::uint32_t crc = 7;
        ASSERT_EQ(ParseSfvLine(c.line, name, crc), c.ok) << c.line;
        if (!c.ok) continue;
        if (*c.name) {
            EXPECT_EQ(name, c.name) << c.line;
        }
        EXPECT_EQ(crc, c.crc) << c.line;
    }
}

TEST_F(SfvTest, ReadsHandWrittenFile) {
    dir.Write("movie.r00", "x");
    // CR LF, bare LF, comments, short lines and a last line without a line end.
    dir.Write("Movie.SFV",
              "; a comment 12345678\r\n"
              ";\r\n"
              "\r\n"
              "tiny\n"
              "movie.r00 1A2B3C4D\r\n"
              "Part One.rar   DEADBEEF\n"
              "MOVIE.R01 00000001");
    Refresh();
    EXPECT_EQ(Children(), (Strings{"movie.r00=movie.r00|1A2B3C4D|Movie.SFV",
                                   "movie.r01=MOVIE.R01|00000001|Movie.SFV",
                                   "part one.rar=Part One.rar|DEADBEEF|Movie.SFV"}));
    CVSfvCont record;
    EXPECT_TRUE(doc.LookupSfv("PART ONE.RAR", record));
    EXPECT_EQ(record.name, "Part One.rar");
    EXPECT_FALSE(doc.LookupSfv("movie.sfv", record));
}

// Files made by the peer tools, with their comment headers.
TEST_F(SfvTest, ReadsFilesWrittenByCksfvAndRhash) {
    const bool cksfv = HaveTool("cksfv"), rhash = HaveTool("rhash");
    if (!cksfv && !rhash) GTEST_SKIP() << "neither cksfv nor rhash installed";
    dir.Write("Part One.rar", "hello");  // CRC-32 3610A686
    dir.Write("b.r00", "abc");           // CRC-32 352441C2
    const std::string cd = "cd " + ShellQuote(dir.Path()) + " && ";
    if (cksfv) {
        ASSERT_TRUE(test::MakeSfv(dir, "by-cksfv.sfv", {"Part One.rar", "b.r00"}));
    }
    if (rhash) {
        ASSERT_EQ(test::Run(cd + "rhash --sfv 'Part One.rar' b.r00 > by-rhash.sfv"), 0);
    }
    Refresh();
    const std::string last = rhash ? "by-rhash.sfv" : "by-cksfv.sfv";
    EXPECT_EQ(Children(), (Strings{"b.r00=b.r00|352441C2|" + last,
                                   "part one.rar=Part One.rar|3610A686|" + last}));
    if (cksfv && rhash) {
        // Both list the same names: the file read later (in key order) holds them, and
        // the selection of either stands only for what it still holds.
        CNameSet selection;
        EXPECT_FALSE(doc.ConvertSfvSelection({"by-cksfv.sfv"}, selection));
        EXPECT_TRUE(doc.ConvertSfvSelection({"by-rhash.sfv"}, selection));
        EXPECT_EQ(selection, (CNameSet{"Part One.rar", "b.r00"}));
    }
}

TEST_F(SfvTest, ParentWithNothingOnDiskLeavesNoChildren) {
    dir.Write("a.sfv", "one.rar 00000001\r\nshared.rar 00000002\r\n");
    dir.Write("b.sfv", "two.rar 00000003\r\nSHARED.RAR 00000004\r\nthree.rar 00000005\r\n");
    dir.Write("c.sfv", "present.rar 00000006\r\nghost.rar 00000007\r\nghost2.rar 00000008\r\n");
    dir.Write("present.rar", "x");
    Refresh();
    // b.sfv names nothing on disk: its names go, and so does a.sfv's "shared.rar".
    // c.sfv has one file on disk: all three are children, two of them virtual.
    EXPECT_EQ(Children(),
              (Strings{"ghost.rar=ghost.rar|00000007|c.sfv", "ghost2.rar=ghost2.rar|00000008|c.sfv",
                       "present.rar=present.rar|00000006|c.sfv"}));
}

TEST_F(SfvTest, LaterParentWinsAndOnlyFilesCount) {
    dir.Write("x.rar", "x");
    dir.Write("a.sfv", "X.RAR 00000001\r\n");
    dir.Write("b.sfv", "x.rar 00000002\r\n");
    dir.MakeFolder("folder.sfv");
    Refresh();
    EXPECT_EQ(Children(), (Strings{"x.rar=x.rar|00000002|b.sfv"}));
    EXPECT_FALSE(doc.ReadSfvFile("missing.sfv"));
    EXPECT_FALSE(doc.ReadSfvFile("../a.sfv"));
    EXPECT_TRUE(doc.ReadSfvFile("A.SFV"));  // matched to the disk spelling
    EXPECT_EQ(Children(), (Strings{"x.rar=X.RAR|00000001|a.sfv"}));
}

TEST_F(SfvTest, QuickRefreshDropsChildrenOfEmptiedParents) {
    dir.Write("a.sfv", "a1.rar 00000001\r\na2.rar 00000002\r\n");
    dir.Write("b.sfv", "b1.rar 00000003\r\nb2.rar 00000004\r\n");
    dir.Write("a1.rar", "x");
    dir.Write("b1.rar", "x");
    Refresh();
    ASSERT_EQ(doc.SfvCount(), 4u);
    // The SFV files are not read again: a change to them shows only at a full refresh.
    dir.Write("b.sfv", "b1.rar 00000003\r\nb2.rar 00000004\r\nb3.rar 00000005\r\n");
    dir.Remove("a1.rar");
    Refresh(true);
    EXPECT_EQ(Children(),
              (Strings{"b1.rar=b1.rar|00000003|b.sfv", "b2.rar=b2.rar|00000004|b.sfv"}));
    // A deleted SFV file keeps its children until the next full refresh.
    dir.Remove("b.sfv");
    Refresh(true);
    EXPECT_EQ(doc.SfvCount(), 2u);
    Refresh();
    EXPECT_EQ(doc.SfvCount(), 0u);
}

TEST_F(SfvTest, SelectionConversion) {
    dir.Write("Set.sfv", "One.rar 00000001\r\ntwo.rar 00000002\r\n");
    dir.Write("one.rar", "x");
    Refresh();
    CNameSet selection;
    EXPECT_TRUE(doc.ConvertSfvSelection({"TWO.rar"}, selection));
    EXPECT_EQ(selection, CNameSet{"TWO.rar"});
    // The SFV file stands for all its children, by exact spelling of the SFV file only.
    selection.clear();
    EXPECT_TRUE(doc.ConvertSfvSelection({"Set.sfv"}, selection));
    EXPECT_EQ(selection, (CNameSet{"One.rar", "two.rar"}));
    selection.clear();
    EXPECT_FALSE(doc.ConvertSfvSelection({"set.sfv", "other.rar"}, selection));
    EXPECT_TRUE(selection.empty());
}

TEST_F(SfvTest, Verdicts) {
    dir.Write("s.sfv",
              "good.rar 00000011\r\nbad.rar 00000022\r\nunread.rar 00000033\r\n"
              "pending.rar 00000044\r\nvirtual.rar 00000055\r\n");
    for (const char* name : {"good.rar", "bad.rar", "unread.rar", "pending.rar"})
        dir.Write(name, "x");
    Refresh();
    const auto verdict = [&](const char* name, const CVDiskCont* disk) {
        CVSfvCont child;
        EXPECT_TRUE(doc.LookupSfv(name, child)) << name;
        return SfvVerdictOf(child, disk);
    };
    CVDiskCont disk;
    disk.checkState = kChecked;
    disk.crc = 0x11;
    EXPECT_EQ(verdict("good.rar", &disk), ESfvVerdict::good);
    disk.crc = 0x23;
    EXPECT_EQ(verdict("bad.rar", &disk), ESfvVerdict::bad);
    disk.checkState = kCheckOpenError;
    EXPECT_EQ(verdict("unread.rar", &disk), ESfvVerdict::openError);
    disk.checkState = kCheckPending;
    disk.crc = 0x44;  // a stale CRC means nothing while pending
    EXPECT_EQ(verdict("pending.rar", &disk), ESfvVerdict::pending);
    ESfvVerdict v;
    ASSERT_TRUE(doc.GetSfvVerdict("VIRTUAL.RAR", v));
    EXPECT_EQ(v, ESfvVerdict::virtualChild);
    ASSERT_TRUE(doc.GetSfvVerdict("pending.rar", v));
    EXPECT_EQ(v, ESfvVerdict::pending);
    EXPECT_FALSE(doc.GetSfvVerdict("s.sfv", v));
}

TEST_F(SfvTest, RefreshChainProgress) {
    dir.Write("a.sfv", "a.rar 00000001\r\n");
    dir.Write("a.rar", "x");
    Refresh();
    EXPECT_EQ(doc.progress, (CProgress{{"Reading SFV database (.sfvdb)...", 15},
                                       {"Detecting new and removed files...\n", 30},
                                       {"Reading Descript.ion database...", 45},
                                       {"Scanning SFV parents and mapping SFV children...", 50}}));
    doc.progress.clear();
    Refresh(true);
    EXPECT_EQ(doc.progress, (CProgress{{"Detecting new and removed files...\n", 30},
                                       {"Removing SFV children from empty SFV parents...", 50}}));
    EXPECT_EQ(doc.begins, 0);
    EXPECT_EQ(doc.ends, 0);
}

TEST_F(SfvTest, HostileLinesSurvive) {
    dir.Write("keep.rar", "x");
    std::string text = "keep.rar 00000001\r\n";
    text += std::string(300000, 'A') + " 12345678\r\n";  // longer than any line kept
    text += "\xFF\xFE\x80\x81 name 0000000F\r\r\n";      // one CR stays, in the CRC field
    text += std::string(2000, ' ') + "\n";
    dir.Write("h.sfv", text);
    Refresh();
    CVSfvCont record;
    ASSERT_TRUE(doc.LookupSfv("keep.rar", record));
    EXPECT_EQ(record.crc, 1u);
    ASSERT_TRUE(doc.LookupSfv("\xFF\xFE\x80\x81 name 0", record));
    EXPECT_EQ(record.crc, 0xFu);
    EXPECT_EQ(doc.SfvCount(), 2u);
}

// A list file that is not text (a NUL byte, which no name holds), or one larger than any
// folder needs, is damaged: it gives no children, takes none away, and says so. Each of
// the damaged files here lists b.rar, which is on disk, and shared.rar, which a good file
// read before them lists too.
TEST_F(SfvTest, DamagedFilesGiveNoChildrenAndTakeNoneAway) {
    dir.Write("a.rar", "x");
    dir.Write("b.rar", "x");
    dir.Write("1-good.sfv", "a.rar 00000001\r\nshared.rar 00000002\r\n");
    const std::string lines = "b.rar 0000000B\r\nshared.rar 000000FF\r\n";
    std::string random = lines;
    for (std::uint32_t x = 1; random.size() < 4096;) {
        x = x * 1103515245u + 12345u;
        random += char(x >> 24);
    }
    std::string utf16 = "\xFF\xFE";
    for (char c : lines) utf16 += {c, '\0'};
    // The NUL comes in a later block than the lines, after they were read.
    const std::string lateNul = lines + std::string(100000, ' ') + "\n" + '\0' + "\n";
    // Text throughout, one byte past the bound; exactly at it, read.
    std::string atBound = lines;
    atBound.resize(kMaxListFileBytes, ' ');
    const Strings good = {"a.rar=a.rar|00000001|1-good.sfv",
                          "shared.rar=shared.rar|00000002|1-good.sfv"};
    const struct {
        const char* title;
        std::string contents;
    } damaged[] = {
        {"random bytes", random},
        {"UTF-16", utf16},
        {"a NUL after the lines", lateNul},
        {"past the bound", atBound + " "},
    };
    for (const auto& c : damaged) {
        SCOPED_TRACE(c.title);
        dir.Write("2-other.sfv", c.contents);
        Refresh();
        EXPECT_EQ(Children(), good);
        EXPECT_TRUE(doc.IsDamagedListFile("2-OTHER.SFV"));
        EXPECT_FALSE(doc.IsDamagedListFile("1-good.sfv"));
        // A quick refresh does not read the files again, nor forget what they were.
        Refresh(true);
        EXPECT_TRUE(doc.IsDamagedListFile("2-other.sfv"));
    }
    dir.Write("2-other.sfv", atBound);
    Refresh();
    EXPECT_EQ(Children(),
              (Strings{"a.rar=a.rar|00000001|1-good.sfv", "b.rar=b.rar|0000000B|2-other.sfv",
                       "shared.rar=shared.rar|000000FF|2-other.sfv"}));
    EXPECT_FALSE(doc.IsDamagedListFile("2-other.sfv"));
}

}  // namespace
}  // namespace fh::test
