// The texts and colours of every kind of row, over real folders (SFV files by cksfv, PAR
// sets by parchive) and, for the archive rows, over judgements put into the model.

#include <sys/stat.h>

#include "ViewTestSupport.h"
#include "model/NameRules.h"

namespace fh {

// googletest finds this printer by argument-dependent lookup, so it has to stand in fh itself and
// not in the unnamed namespace below.
void PrintTo(const CRowTexts& t, std::ostream* out) {
    *out << "{" << t.type << " | " << t.days << " | " << t.size << " | " << t.status << " | "
         << t.info1 << " | " << t.info2 << " | " << ColourName(t.colour) << "}";
}

namespace {

using test::FolderViewTest;
using test::kNow;

// One expected row. The key is the name in lower case, as in "notes.txt" for Notes.txt on disk.
// Only info1 may be null: the other texts are compared every time, so an empty one is written as
// "".
struct CExpected {
    const char* key;
    const char* type;
    const char* status;
    EColour colour;
    const char* info1;  // nullptr: not compared
    const char* info2;
};

void ExpectRows(test::FolderViewTest& fixture, const std::vector<CExpected>& rows,
                CFolderView& view) {
    for (const CExpected& e : rows) {
        CRowTexts t;
        // A failed ASSERT returns from this helper only: the remaining rows of the table are
        // skipped, but the calling test goes on. The key is streamed into each check because the
        // line number is the same for every row.
        ASSERT_TRUE(view.BuildRowTexts(e.key, t)) << e.key;
        EXPECT_EQ(t.type, e.type) << e.key;
        EXPECT_EQ(t.status, e.status) << e.key;
        EXPECT_EQ(t.colour, e.colour) << e.key << " is " << ColourName(t.colour);
        if (e.info1) {
            EXPECT_EQ(t.info1, e.info1) << e.key;
        }
        EXPECT_EQ(t.info2, e.info2) << e.key;
    }
    (void)fixture;
}

class RowTexts : public FolderViewTest {};

TEST_F(RowTexts, FileRowsBeforeAndAfterTheCheck) {
    if (!test::HaveTool("cksfv") || !test::HaveTool("parchive")) GTEST_SKIP();
    // The order of the setup matters: the files must exist while the SFV list and the PAR set are
    // made from them, and are removed or altered only afterwards, so that the lists still describe
    // the former state.
    Write({"good.bin", "bad.bin", "gone.bin", "locked.bin", "both.bin", "c1.dat", "c2.dat"});
    dir.Write("Notes.txt", "nothing to do with any list");
    dir.SetTime("Notes.txt", kNow - 3 * 86400 - 5);
    ASSERT_TRUE(test::MakeSfv(dir, "list.sfv",
                              {"good.bin", "bad.bin", "gone.bin", "locked.bin", "both.bin"}));
    ASSERT_TRUE(test::MakeParSet(dir, "p.par", 1, {"c1.dat", "c2.dat", "both.bin"}));
    dir.Remove("gone.bin");
    dir.Remove("c2.dat");
    // New content under a listed name: the checksum in list.sfv no longer fits, which gives "crc
    // bad" after the check.
    dir.WritePattern("bad.bin", 1000, 99);
    dir.Write("descript.ion", "\"good.bin\" A good file\r\n\"p.par\" The set\r\n");
    // Exactly two days with no seconds to spare: 172800 / 86400 is 2, so a day counts as soon as
    // it is full.
    dir.SetTime("p.par", kNow - 2 * 86400);
    // The file stays on disk and in the list; its name in this set is what makes the check below
    // end in "open error".
    doc.unreadable = {"locked.bin"};
    Show(true, true);

    const CRowTexts notes = Texts("notes.txt");
    EXPECT_EQ(notes.days, "3");
    // 27 is the length of the text written to Notes.txt.
    EXPECT_EQ(notes.size, FormatSize(27));
    // Before the check, listed files on disk are pending, while a listed file that is gone has no
    // status at all, since there is nothing to check.
    ExpectRows(
        *this,
        {
            {"notes.txt", "disk only", "", EColour::green, "", ""},
            {"good.bin", "disk + sfv", "pending", EColour::orange, "list.sfv", "A good file"},
            {"both.bin", "disk + par c", "pending", EColour::orange, nullptr, ""},
            {"gone.bin", "sfv only", "", EColour::grey, "list.sfv", ""},
        },
        view);

    Check();
    ExpectRows(*this,
               {
                   {"good.bin", "disk + sfv", "crc ok", EColour::black, "list.sfv", "A good file"},
                   {"bad.bin", "disk + sfv", "crc bad", EColour::darkRed, "list.sfv", ""},
                   {"locked.bin", "disk + sfv", "open error", EColour::darkRed, "list.sfv", ""},
                   // Listed in the SFV file too: the PAR kind wins.
                   {"both.bin", "disk + par c", "md5 ok", EColour::black, nullptr, ""},
                   {"c1.dat", "disk + par c", "md5 ok", EColour::black, nullptr, ""},
                   {"p.par", "disk + par p", "md5 ok", EColour::black, "p.par", "The set"},
                   {"p.p01", "disk + par p", "md5 ok", EColour::black, "p.p01", ""},
                   {"c2.dat", "par only", "", EColour::grey, nullptr, ""},
                   {"gone.bin", "sfv only", "", EColour::grey, "list.sfv", ""},
                   {"list.sfv", "disk only", "", EColour::green, "", ""},
               },
               view);
    // A child names the volume whose file list made it.
    for (const char* key : {"both.bin", "c1.dat", "c2.dat"}) {
        // The set has two volumes, p.par and p.p01, and either may be the one named, which is why
        // the tables above leave info1 uncompared for these rows.
        const std::string info1 = Texts(key).info1;
        EXPECT_TRUE(info1 == "p.par" || info1 == "p.p01") << key << ": " << info1;
    }
    const CRowTexts par = Texts("p.par");
    EXPECT_EQ(par.days, "2");
    EXPECT_FALSE(par.size.empty());
}

TEST_F(RowTexts, ArchivePartsByTheirSizeAndGaps) {
    // The sizes choose the statuses: part2 with 80 differs from the 100 of part1 although more
    // volumes follow, so it is bad; part4 with 50 is the highest on disk and may be shorter as the
    // last part. The missing part3 becomes a gap row.
    dir.WriteSparse("arc.part1.rar", 100);
    dir.WriteSparse("arc.part2.rar", 80);
    dir.WriteSparse("arc.part4.rar", 50);
    Show(true, true);
    ExpectRows(*this,
               {
                   {"arc.part1.rar", "disk only", "size ok", EColour::green, "", ""},
                   {"arc.part2.rar", "disk only", "size bad", EColour::darkRed, "", ""},
                   {"arc.part4.rar", "disk only", "last part", EColour::green, "", ""},
                   {"arc.part3.rar", "gap", "", EColour::grey, "", ""},
               },
               view);
    const CRowTexts gap = Texts("arc.part3.rar");
    EXPECT_EQ(gap.days, "");
    EXPECT_EQ(gap.size, "");
    // No kind of row for a key the model does not know.
    CRowTexts untouched;
    // A value set beforehand shows that a failed BuildRowTexts leaves the caller's texts as they
    // were.
    untouched.type = "kept";
    EXPECT_FALSE(view.BuildRowTexts("nothing.here", untouched));
    EXPECT_EQ(untouched.type, "kept");
}

// What the model could not read says so: a FIFO under a volume's name is no present
// volume and no part of the right size, and a list file that is not text is damaged.
TEST_F(RowTexts, WhatCannotBeReadSaysSo) {
    // A FIFO has a name in the folder but is no regular file, and a plain blocking open for
    // reading would wait until some writer came along.
    ASSERT_EQ(::mkfifo(dir.PathOf("w.rar").c_str(), 0600), 0);
    // The length is passed because the constructor would otherwise stop at the NUL. The 17 bytes
    // are 14 of text, the line break's 2 and the NUL that makes the file no text.
    dir.Write("bad.sfv", std::string("w.rar 00000000\r\n\0", 17));
    // The description in this damaged file must not reach w.rar, whose info2 stays empty below.
    dir.Write("descript.ion", std::string("\"w.rar\" a pipe\0", 16));
    // The same entry as in bad.sfv without the NUL, so w.rar has to name this list as its source.
    dir.Write("good.sfv", "w.rar 00000000\r\n");
    Show(true, true);
    ExpectRows(*this,
               {
                   {"w.rar", "disk + sfv", "open error", EColour::darkRed, "good.sfv", ""},
                   {"bad.sfv", "disk only", "damaged", EColour::darkRed, "", ""},
                   {"descript.ion", "disk only", "damaged", EColour::darkRed, "", ""},
                   {"good.sfv", "disk only", "", EColour::green, "", ""},
               },
               view);
    // Without the good list no usable one names w.rar, so its type falls back to "disk only"; the
    // open error stays, as it comes from the file itself.
    dir.Remove("good.sfv");
    Show(false, false);
    ExpectRows(*this, {{"w.rar", "disk only", "open error", EColour::darkRed, "", ""}}, view);
    const CRowTexts archive = Texts("w");
    EXPECT_EQ(archive.status, "open error: 1");
    // The FIFO isn't counted as present, hence 0, and the "+" marks the expected 1 as a lower
    // bound. The archive row is red where the file row is darkRed.
    EXPECT_EQ(archive.info1, "0 / 1+");
    EXPECT_EQ(archive.colour, EColour::red);
}

// Fields left out of a case keep their defaults. With no status given, the text names the kind of
// check: "crc ok" from a list, "md5 ok" with a PAR set, otherwise "size ok", all in grey.
TEST_F(RowTexts, ArchiveRowsOfEveryJudgement) {
    struct {
        CVRarInfoCont info;
        // Present and expected counts, then one character for the count kind: "?" for estimated,
        // "+" for at least, else a blank, which stays even at the end. A PAR set adds its credit
        // and volume count in brackets, so "3 / 3  (0 / 0)" has two blanks: the mark and the
        // separator.
        const char* info1;
        const char* status;
        EColour colour;
    } cases[] = {
        {{.baseName = "Movie", .presentCount = 5, .expectedCount = 7, .fromList = true},
         "5 / 7 ",
         "crc ok",
         EColour::grey},
        {{.baseName = "Movie",
          .presentCount = 9,
          .expectedCount = 10,
          .countKind = kCountEstimated},
         "9 / 10?",
         "size ok",
         EColour::grey},
        {{.baseName = "Movie",
          .presentCount = 10,
          .expectedCount = 10,
          .status = kRarCompleteEstimated,
          .countKind = kCountEstimated},
         "10 / 10?",
         "complete?",
         EColour::black},
        // From a list, the mark stays blank whatever the count kind says.
        {{.baseName = "Movie",
          .presentCount = 6,
          .expectedCount = 6,
          .fromList = true,
          .status = kRarComplete,
          .countKind = kCountAtLeast},
         "6 / 6 ",
         "complete",
         EColour::black},
        {{.baseName = "Movie",
          .presentCount = 4,
          .expectedCount = 6,
          .parCredit = 2,
          .parVolumeCount = 3,
          .status = kRarComplete,
          .countKind = kCountAtLeast,
          .hasPar = true},
         "4 / 6+ (2 / 3)",
         "complete",
         EColour::black},
        {{.baseName = "Movie", .presentCount = 3, .expectedCount = 3, .hasPar = true},
         "3 / 3  (0 / 0)",
         "md5 ok",
         EColour::grey},
        {{.baseName = "Movie",
          .presentCount = 3,
          .expectedCount = 4,
          .status = kRarSizeBad,
          .statusCount = 2},
         "3 / 4 ",
         "size bad: 2",
         EColour::darkRed},
        {{.baseName = "Movie",
          .presentCount = 3,
          .expectedCount = 4,
          .status = kRarCrcBad,
          .statusCount = 1},
         "3 / 4 ",
         "crc bad: 1",
         EColour::darkRed},
        {{.baseName = "Movie",
          .presentCount = 3,
          .expectedCount = 4,
          .status = kRarPending,
          .statusCount = 3},
         "3 / 4 ",
         "pending: 3",
         EColour::orange},
        {{.baseName = "Movie",
          .presentCount = 3,
          .expectedCount = 4,
          .status = kRarOpenError,
          .statusCount = 1},
         "3 / 4 ",
         "open error: 1",
         EColour::red},
    };
    // Each case runs twice, since its own colour shows only while the file rows are hidden.
    for (bool filesShown : {false, true}) {
        view.SetShowExisting(filesShown);
        for (auto& c : cases) {
            c.info.oldestTime = kNow - 10 * 86400;
            // One second past two days still counts as 2, and the range puts the oldest age first:
            // "10 - 2".
            c.info.newestTime = kNow - 2 * 86400 - 1;
            c.info.countedSize = 1000;
            c.info.estimatedSize = 2000;
            // Puts the judgement straight into the model, replacing that of the case before; the
            // key is the base name in lower case.
            doc.rarInfoMap["movie"] = c.info;
            const CRowTexts t = Texts("movie");
            EXPECT_EQ(t.type, "rar info");
            EXPECT_EQ(t.days, "10 - 2");
            EXPECT_EQ(t.size, FormatSize(1000) + " / " + FormatSize(2000));
            EXPECT_EQ(t.info1, c.info1);
            EXPECT_EQ(t.status, c.status);
            // Among file rows the summary rows stand out in blue.
            EXPECT_EQ(t.colour, filesShown ? EColour::blue : c.colour) << c.status;
            EXPECT_EQ(t.info2, "");
        }
    }
}

// The archive row shows the description of its first volume on disk: the .rar of the
// first scheme, else the lowest volume there.
TEST_F(RowTexts, ArchiveDescriptionIsThatOfTheFirstVolumeOnDisk) {
    struct {
        std::vector<std::string> volumes;
        const char* expected;
    } cases[] = {
        {{"Old.rar", "Old.r00", "Old.r01"}, "first"},
        {{"Old.r00", "Old.r01"}, "second"},
        {{"Old.r01"}, "third"},
        {{"Old.part2.rar", "Old.part3.rar"}, "part two"},
    };
    // A fresh folder, document and view for each case, so that no volume of an earlier case can
    // supply the description.
    for (const auto& c : cases) {
        test::CTempDir folder;
        CFolderDocument<test::CViewDocument> document(folder.Path());
        CFolderView list(document, settings);
        list.SetClock([] { return kNow; });
        for (const std::string& volume : c.volumes) folder.WriteSparse(volume, 100);
        // Every case gets the same descriptions, including those of absent volumes: in the last
        // case part1 is described but not on disk, so "part two" must win. "old.r00" also has to
        // match Old.r00 despite its case.
        folder.Write("descript.ion",
                     "\"Old.rar\" first\n\"old.r00\" second\n\"Old.r01\" third\n"
                     "\"Old.part1.rar\" part one\n\"Old.part2.rar\" part two\n");
        // The files must be in place before the model is refreshed, and the model before the view
        // is synchronized with it.
        document.RefreshModel(false);
        list.SynchronizeDisplay();
        CRowTexts t;
        ASSERT_TRUE(list.BuildRowTexts("old", t)) << c.volumes.front();
        EXPECT_EQ(t.info2, c.expected) << c.volumes.front();
    }
}

}  // namespace
}  // namespace fh
