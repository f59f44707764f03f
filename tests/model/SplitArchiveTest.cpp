// Splits other than RAR's are archives with volumes, a highest part and gaps: name.7z.001,
// name.zip.001 and name.001 (three digits from 001), and split zips (name.z01 ... with
// name.zip last).
#include <gtest/gtest.h>

#include "Par2TestSupport.h"
#include "ParTestSupport.h"
#include "TempDir.h"
#include "TestDocument.h"
#include "model/CFolderModel.h"
#include "model/NameRules.h"
#include "view/core/CFolderView.h"

namespace fh {
namespace {

struct CVolumeCase {
    const char* name;
    bool volume;
    const char* base;
    const char* ext;
    std::uint8_t scheme;
    unsigned part;
};

TEST(SplitNames, EveryScheme) {
    const CVolumeCase cases[] = {
        {"Show.7z.001", true, "Show.7z", "001", kSchemeNumbered, 1},
        {"show.zip.012", true, "show.zip", "012", kSchemeNumbered, 12},
        {"film.001", true, "film", "001", kSchemeNumbered, 1},
        {"x.part5.rar.001", true, "x.part5.rar", "001", kSchemeNumbered, 1},
        {"film.000", false, "", "", 0, 0},
        {"film.01", false, "", "", 0, 0},
        {"film.0001", false, "", "", 0, 0},
        {".001", false, "", "", 0, 0},
        {"Pack.z01", true, "Pack", "z01", kSchemeZipSplit, 1},
        {"pack.Z100", true, "pack", "z100", kSchemeZipSplit, 100},
        {"pack.zip", true, "pack", "zip", kSchemeZipSplit, 0},
        {"pack.z00", false, "", "", 0, 0},
        {"pack.z1", false, "", "", 0, 0},
        {"Movie.part07.rar", true, "Movie", "part07.rar", kSchemeRarNew, 7},
        {"movie.r05", true, "movie", "r05", kSchemeRarOld, 6},
        {"movie.rar", true, "movie", "rar", kSchemeRarOld, 0},
        {"movie.7z", false, "", "", 0, 0},
        {"set.p01", false, "", "", 0, 0},
    };
    for (const CVolumeCase& c : cases) {
        std::string base, ext;
        CVolumeSuffix suffix;
        ASSERT_EQ(SplitVolumeName(c.name, base, ext, suffix), c.volume) << c.name;
        if (!c.volume) continue;
        EXPECT_EQ(base, c.base) << c.name;
        EXPECT_EQ(ext, c.ext) << c.name;
        EXPECT_EQ(suffix.scheme, c.scheme) << c.name;
        EXPECT_EQ(suffix.part, c.part) << c.name;
        const CVolumeSuffix again = ClassifyVolumeSuffix(ext);
        EXPECT_EQ(again.scheme, c.scheme) << c.name;
        EXPECT_EQ(again.part, c.part) << c.name;
    }
    CVHighestCont zip;
    zip.scheme = kSchemeZipSplit;
    zip.highestPart = 2;
    EXPECT_EQ(ArchiveVolumeNames("pack", zip),
              (std::vector<std::string>{"pack.z01", "pack.z02", "pack.zip"}));
    CVHighestCont numbered;
    numbered.scheme = kSchemeNumbered;
    numbered.highestPart = 3;
    EXPECT_EQ(ArchiveVolumeNames("a.7z", numbered),
              (std::vector<std::string>{"a.7z.001", "a.7z.002", "a.7z.003"}));
}

// A request line counts the parts of every scheme; a split zip's .zip stands as a name.
TEST(SplitNames, RequestLinesCountTheParts) {
    EXPECT_EQ(CFolderView::BuildRequestText(
                  {"data.7z.002", "data.7z.003", "pack.z01", "pack.zip", "Show.part07.rar"}),
              "data.7z 2-3\n\npack 1\npack.zip\nShow 7\n");
}

class SplitArchives : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::HaveTool("7zz") || !test::HaveTool("zip")) GTEST_SKIP() << "7zz and zip";
        dir.WritePattern("data.bin", 250000, 9);
    }
    void Make(const std::string& command) {
        ASSERT_EQ(test::Run("cd " + test::ShellQuote(dir.Path()) + " && (" + command +
                            ") >/dev/null 2>&1"),
                  0)
            << command;
        dir.Remove("data.bin");
    }
    CVRarInfoCont Judge(const std::string& key) {
        doc.RefreshModel(false);
        CVRarInfoCont info;
        EXPECT_TRUE(doc.LookupRarInfo(key, info)) << key;
        return info;
    }
    std::vector<std::string> Gaps() {
        std::vector<std::string> gaps;
        for (auto at = doc.GetGapStartPosition(); at;) {
            std::string key;
            CVGapCont gap;
            doc.GetNextGap(at, key, gap);
            gaps.push_back(key);
        }
        return gaps;
    }
    void CheckAll() { test::RefreshAndCheckAll(doc); }

    test::CTempDir dir;
    CFolderDocument<test::CTestDocument<CFolderModel>> doc{dir.Path()};
};

// The done-when case: a split 7z with a missing part shows the gap, and wanted names it.
TEST_F(SplitArchives, ASplit7zWithAMissingPartShowsTheGap) {
    Make("7zz a -bd -mx0 -v100k data.7z data.bin");
    const std::string second = dir.Read("data.7z.002");
    dir.Remove("data.7z.002");
    CVRarInfoCont info = Judge("data.7z");
    EXPECT_EQ(info.baseName, "data.7z");
    EXPECT_EQ(info.expectedCount, 3u);
    EXPECT_EQ(info.presentCount, 2u);
    EXPECT_EQ(Gaps(), std::vector<std::string>{"data.7z.002"});
    EXPECT_TRUE(doc.GetFileWanted("data.7z.002"));
    EXPECT_FALSE(doc.GetFileWanted("data.7z.003"));

    dir.Write("data.7z.002", second);
    info = Judge("data.7z");
    EXPECT_TRUE(Gaps().empty());
    EXPECT_EQ(info.presentCount, 3u);
    EXPECT_EQ(info.status, kRarCompleteEstimated);  // the last part is the short one
}

// A split zip ends in name.zip: missing, it is a gap as the .zNN before it are; a zip of
// its own is no archive with volumes.
TEST_F(SplitArchives, ASplitZipEndsInItsZip) {
    Make("zip -q -s 100k pack.zip data.bin");
    dir.WritePattern("other.zip", 5000, 3);
    CVRarInfoCont info = Judge("pack");
    EXPECT_EQ(info.expectedCount, 3u);
    EXPECT_EQ(info.presentCount, 3u);
    EXPECT_EQ(info.status, kRarCompleteEstimated);
    CVHighestCont other;
    EXPECT_FALSE(doc.LookupHighest("other", other));

    const std::string last = dir.Read("pack.zip");
    dir.Remove("pack.zip");
    info = Judge("pack");
    EXPECT_EQ(info.presentCount, 2u);
    EXPECT_EQ(Gaps(), std::vector<std::string>{"pack.zip"});
    dir.Write("pack.zip", last);
    dir.Remove("pack.z01");
    info = Judge("pack");
    EXPECT_EQ(Gaps(), std::vector<std::string>{"pack.z01"});
    EXPECT_TRUE(doc.GetFileWanted("pack.z01"));
}

TEST_F(SplitArchives, ZipPiecesAndPlainNumbersAreNumberedSplits) {
    Make("7zz a -bd -tzip -mx0 -v100k data.zip data.bin && mv data.zip.001 film.001");
    dir.Rename("data.zip.002", "film.002");
    dir.Remove("data.zip.003");
    CVRarInfoCont info = Judge("film");
    EXPECT_EQ(info.expectedCount, 2u);
    EXPECT_EQ(info.presentCount, 2u);
    EXPECT_EQ(info.status, kRarNothingWrong);  // no shorter last part: maybe more follow
    EXPECT_EQ(info.countKind, kCountAtLeast);
}

// An SFV list and a PAR2 set credit split parts as they credit RAR volumes.
TEST_F(SplitArchives, ListsCreditThePartsAsTheyCreditRarVolumes) {
    if (!test::HaveTool("cksfv") || !test::HaveTool("par2")) GTEST_SKIP() << "cksfv and par2";
    Make("7zz a -bd -mx0 -v100k data.7z data.bin");
    const std::vector<std::string> parts{"data.7z.001", "data.7z.002", "data.7z.003"};
    ASSERT_TRUE(test::MakeSfv(dir, "data.sfv", parts));
    ASSERT_TRUE(test::MakePar2Set(dir, "data.par2", "-s20000 -r40 -n1", parts));
    dir.Remove("data.7z.002");
    CheckAll();
    CVRarInfoCont info = Judge("data.7z");
    EXPECT_TRUE(info.fromList);
    EXPECT_EQ(info.countKind, kCountExact);
    EXPECT_EQ(info.expectedCount, 3u);
    EXPECT_TRUE(info.hasPar);
    EXPECT_EQ(info.parCredit, 1u);
    EXPECT_EQ(info.presentCount, 3u);
    EXPECT_EQ(info.status, kRarComplete);
    // Listed in the SFV file, the missing part shows as the list's, not as a gap.
    EXPECT_TRUE(Gaps().empty());
}

}  // namespace
}  // namespace fh
