#include <gtest/gtest.h>

#include "ParTestSupport.h"
#include "model/CVGap.h"

namespace fh {
namespace {

class GapLayer : public ::testing::Test {
protected:
    std::vector<std::string> Gaps(bool quick = false) {
        doc.RefreshGap(quick);
        std::vector<std::string> names;
        for (auto position = doc.GetGapStartPosition(); position;) {
            std::string key;
            CVGapCont gap;
            doc.GetNextGap(position, key, gap);
            EXPECT_EQ(key, gap.fileName);
            names.push_back(key);
        }
        return names;
    }
    void Write(const std::vector<std::string>& names) {
        for (const std::string& name : names) dir.WriteSparse(name, 100);
    }
    using CNames = std::vector<std::string>;

    test::CTempDir dir;
    CFolderDocument<test::CTestDocument<CVGap>> doc{dir.Path()};
};

TEST_F(GapLayer, MissingVolumeIsAGapUntilItArrives) {
    Write({"Movie.rar", "Movie.r00", "Movie.r01", "Movie.r03", "Movie.r04"});
    EXPECT_EQ(Gaps(), CNames{"Movie.r02"});
    EXPECT_EQ(doc.progress.back(), std::make_pair(std::string("Finding RAR sequence gaps..."), 80));
    CVGapCont gap;
    EXPECT_TRUE(doc.LookupGap("Movie.r02", gap));
    EXPECT_EQ(gap.fileName, "Movie.r02");
    EXPECT_FALSE(doc.LookupGap("movie.r02", gap));  // exact case only

    CNameSet selection;
    EXPECT_TRUE(doc.ConvertGapSelection({"Movie.r02", "Movie.r01", "movie.r02"}, selection));
    EXPECT_EQ(selection, CNameSet{"Movie.r02"});

    Write({"movie.r02"});
    EXPECT_TRUE(Gaps(true).empty());
}

TEST_F(GapLayer, AnSfvListedVolumeIsNoGap) {
    if (!test::HaveTool("cksfv")) GTEST_SKIP();
    Write({"Movie.rar", "Movie.r00", "Movie.r01", "Movie.r02", "Movie.r03", "Movie.r04"});
    ASSERT_TRUE(test::MakeSfv(dir, "movie.sfv", {"Movie.r02", "Movie.r04"}));
    dir.Remove("Movie.r02");
    EXPECT_TRUE(Gaps().empty());
}

// Only the disk and the SFV lists exclude a candidate: a volume that a PAR list names is
// still wanted.
TEST_F(GapLayer, APARListedVolumeIsAGap) {
    if (!test::HaveTool("parchive")) GTEST_SKIP();
    Write({"m.rar", "m.r00", "m.r01"});
    ASSERT_TRUE(test::MakeParSet(dir, "m.par", 1, {"m.rar", "m.r00", "m.r01"}));
    dir.Remove("m.r01");
    EXPECT_EQ(Gaps(), CNames{"m.r01"});
}

// Second-scheme candidates take the width of the archive's own names, so that no volume
// that is there shows as missing.
TEST_F(GapLayer, SecondSchemeInTheArchivesWidth) {
    struct {
        int width;
        const char* gap;
    } cases[] = {{1, "Show.part4.rar"},
                 {2, "Show.part04.rar"},
                 {3, "Show.part004.rar"},
                 {4, "Show.part0004.rar"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        test::CTempDir folder;
        CFolderDocument<test::CTestDocument<CVGap>> model(folder.Path());
        for (const std::string& name : test::NewVolumes("Show", 10, c.width))
            if (name != c.gap) folder.WriteSparse(name, 100);
        model.RefreshGap(false);
        EXPECT_EQ(model.GapCount(), 1u);
        CVGapCont gap;
        EXPECT_TRUE(model.LookupGap(c.gap, gap));
    }
}

TEST_F(GapLayer, FirstSchemeRunsIntoTheNextLetter) {
    Write({"big.s00"});
    std::vector<std::string> gaps = Gaps();
    ASSERT_EQ(gaps.size(), 100u);  // r00 ... r99; s00 is there
    EXPECT_EQ(gaps.front(), "big.r00");
    EXPECT_EQ(gaps.back(), "big.r99");
}

// A short hostile list: each line claims part 9999 of an archive no file belongs to.
TEST_F(GapLayer, AHostileListCannotMakeGapsWithoutEnd) {
    std::string sfv;
    for (int i = 0; i < 101; ++i) sfv += "a" + std::to_string(i) + ".part9999.rar 00000000\n";
    dir.Write("claims.sfv", sfv);
    Write({"a0.part9999.rar"});  // one listed file on disk keeps the list's children
    doc.RefreshGap(false);
    EXPECT_EQ(doc.GapCount(), kMaxGaps);
}

}  // namespace
}  // namespace fh
