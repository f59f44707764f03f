/*
 * Checks how a refresh turns volume names on disk, and names in SFV and PAR lists, into one record
 * for each archive, keyed by its base name in lower case. The folder tests write files into a
 * temporary directory, call RefreshHighest, and then look records up by key or walk them, since
 * the records show the folder as of the last refresh. Part numbers follow the scheme: in the
 * first, .rar is 0 and .r00 is 1; in the second, the number in the name counts as it stands. The
 * name tests need no folder and call the naming functions directly, down to comparing the fast
 * splitter with the pattern-based one.
 */
#include <gtest/gtest.h>

#include "ParTestSupport.h"
#include "model/CVHighest.h"
#include "model/NameRules.h"

namespace fh {

// GoogleTest finds this by argument-dependent lookup, so it must stay in fh itself and not in the
// unnamed namespace below. The int casts make the small fields print as numbers even if their type
// is a character type.
void PrintTo(const CVHighestCont& r, std::ostream* out) {
    *out << "{" << r.baseName << ", scheme " << int(r.scheme) << ", lowest " << r.lowestPart
         << ", highest " << r.highestPart << ", highestSize " << r.highestPartSize << ", maxSize "
         << r.maxPartSize << ", fromList " << r.fromList << ", width " << int(r.partWidth) << "}";
}

namespace {

class HighestLayer : public ::testing::Test {
protected:
    // The lookup check is not fatal: with a missing key the test goes on with a record that was
    // not filled in, and the key in the message tells which archive was absent.
    CVHighestCont Refresh(const std::string& key) {
        doc.RefreshHighest(false);
        CVHighestCont record;
        EXPECT_TRUE(doc.LookupHighest(key, record)) << key;
        return record;
    }
    void Write(const std::vector<std::string>& names, std::uint64_t size) {
        for (const std::string& name : names) dir.WriteSparse(name, size);
    }

    // Must be declared before doc, whose initializer takes the path; it also outlives doc, as
    // members are destroyed in reverse order.
    test::CTempDir dir;
    CFolderDocument<test::CTestDocument<CVHighest>> doc{dir.Path()};
};

// The names look close to volumes but end like neither scheme. The pass still reports its progress
// step, and an empty result gives a start position that tests false, so walking loops end at once.
TEST_F(HighestLayer, NothingToEstimate) {
    dir.Write("readme.txt", "x");
    dir.Write("x.part5.rar.01", "x");
    doc.RefreshHighest(true);
    EXPECT_EQ(doc.HighestCount(), 0u);
    EXPECT_EQ(doc.progress.back(),
              std::make_pair(std::string("Estimating RAR part counts..."), 65));
    EXPECT_FALSE(doc.GetHighestStartPosition());
}

TEST_F(HighestLayer, FromFilesOnDisk) {
    struct {
        const char* what;
        std::vector<std::string> names;
        std::uint64_t size;
        std::string shortName;  // written with size / 2, if any
        std::string key;
        CVHighestCont expected;
    } cases[] = {
        // clang-format off
        {"lone .rar", {"a.rar"}, 5000, "", "a", {"a", 1, 0, 0, 5000, 5000, false, 0}},
        {"first scheme, last shorter", test::OldVolumes("A", 10), 6000, "A.r09", "a",
         {"A", 1, 1, 10, 3000, 6000, false, 0}},
        {"first scheme without .rar", {"b.r03", "b.r04"}, 100, "", "b",
         {"b", 1, 4, 5, 100, 100, false, 0}},
        {"second scheme, two digits", test::NewVolumes("Show", 12, 2), 700, "", "show",
         {"Show", 2, 1, 12, 700, 700, false, 2}},
        {"second scheme, four digits", {"x.part0005.rar"}, 10, "", "x",
         {"x", 2, 5, 5, 10, 10, false, 4}},
        // The pattern's "any character" before rar may be a digit: number 12, not 123.
        {"second scheme, digit before rar", {"x.part0123rar"}, 10, "", "x",
         {"x", 2, 12, 12, 10, 10, false, 3}},
        {"second scheme, no padding", test::NewVolumes("u", 10, 1), 10, "", "u",
         {"u", 2, 1, 10, 10, 10, false, 1}},
        {"names that differ only in case", {"Movie.r05", "movie.r06"}, 10, "", "movie",
         {"Movie", 1, 6, 7, 10, 10, false, 0}},
        // clang-format on
    };
    for (const auto& c : cases) {
        // Each case gets its own folder and model, so that HighestCount can prove that all its
        // names fell into one archive.
        SCOPED_TRACE(c.what);
        test::CTempDir folder;
        CFolderDocument<test::CTestDocument<CVHighest>> model(folder.Path());
        // For the case "A", A.r09 gets 3000 bytes and the others 6000, which keeps highestPartSize
        // apart from maxPartSize.
        for (const std::string& name : c.names)
            folder.WriteSparse(name, name == c.shortName ? c.size / 2 : c.size);
        model.RefreshHighest(false);
        EXPECT_EQ(model.HighestCount(), 1u);
        CVHighestCont record;
        ASSERT_TRUE(model.LookupHighest(c.key, record));
        EXPECT_EQ(record, c.expected);
    }
}

// The .rar volume counts as part 0 and never sets lowestPart, whichever file the disk
// walk meets first.
TEST_F(HighestLayer, LowestPartIgnoresThePlainRar) {
    // r01 is part 2 and r02 is part 3, so 2 is expected, not the 0 of Z.RAR.
    Write({"z.r02", "z.r01", "Z.RAR"}, 10);
    EXPECT_EQ(Refresh("z").lowestPart, 2u);
    Write({"0.rar", "0.r07"}, 10);
    EXPECT_EQ(Refresh("0").lowestPart, 8u);
}

TEST_F(HighestLayer, ListsRaiseTheHighestPart) {
    if (!test::HaveTool("cksfv") || !test::HaveTool("parchive")) GTEST_SKIP();
    // The SFV lists a.r00 ... a.r14; the disk holds a.rar ... a.r09.
    std::vector<std::string> listed = test::OldVolumes("a", 15);
    // Drops a.rar, so the SFV starts at a.r00, which is part 1.
    listed.erase(listed.begin());
    // The files must exist while the SFV is made, because cksfv reads them; the ones meant to be
    // known from the list alone are removed afterwards.
    Write(listed, 100);
    ASSERT_TRUE(test::MakeSfv(dir, "a.sfv", listed));
    for (int i = 10; i <= 14; ++i) dir.Remove("a.r" + std::to_string(i));
    dir.WriteSparse("a.rar", 100);
    dir.WriteSparse("a.r09", 300);
    CVHighestCont record = Refresh("a");
    // The highest part, 15, is a.r14, which is only listed, so its size is 0, while maxPartSize
    // comes from the 300 bytes of a.r09 on disk.
    EXPECT_EQ(record, (CVHighestCont{"a", 1, 1, 15, 0, 300, true, 0}));

    // A PAR list names Show.part01.rar ... part08.rar; the disk has three, an SFV none.
    std::vector<std::string> show = test::NewVolumes("Show", 8, 2);
    Write(show, 50);
    ASSERT_TRUE(test::MakeParSet(dir, "show.par", 1, show));
    // Part i sits at index i - 1, so this leaves parts 1 to 3 on disk.
    for (int i = 4; i <= 8; ++i) dir.Remove(show[i - 1]);
    record = Refresh("show");
    EXPECT_EQ(record, (CVHighestCont{"Show", 2, 1, 8, 0, 50, true, 2}));
}

TEST_F(HighestLayer, WalkInKeyOrder) {
    Write({"b.rar", "a.r00", "C.part1.rar"}, 10);
    doc.RefreshHighest(false);
    std::vector<std::string> keys;
    for (auto position = doc.GetHighestStartPosition(); position;) {
        std::string key;
        CVHighestCont record;
        doc.GetNextHighest(position, key, record);
        keys.push_back(key);
    }
    // By raw bytes "C" would sort before "a"; the lower-case keys put it last.
    EXPECT_EQ(keys, (std::vector<std::string>{"a", "b", "c"}));
}

TEST(HighestNames, VolumeNamesAndWidths) {
    CVHighestCont first{"M", 1, 0, 0, 0, 0, false, 0};
    EXPECT_EQ(ArchiveVolumeName("M", first, 0), "M.rar");
    EXPECT_EQ(ArchiveVolumeName("M", first, 1), "M.r00");
    // Each letter covers 100 parts: r00 to r99 are parts 1 to 100, so 101 is s00 and 400 is u99.
    // Beyond that there is no name, and the result is empty.
    EXPECT_EQ(ArchiveVolumeName("M", first, 101), "M.s00");
    EXPECT_EQ(ArchiveVolumeName("M", first, 400), "M.u99");
    EXPECT_EQ(ArchiveVolumeName("M", first, 401), "");
    CVHighestCont second{"S", 2, 0, 0, 0, 0, false, 2};
    // The second scheme counts from 1, so part 0 has no name.
    EXPECT_EQ(ArchiveVolumeName("S", second, 0), "");
    EXPECT_EQ(ArchiveVolumeName("S", second, 7), "S.part07.rar");
    // The width is a minimum: a longer number is written in full, and a width of 0 falls back to
    // three digits.
    EXPECT_EQ(ArchiveVolumeName("S", second, 123), "S.part123.rar");
    second.partWidth = 0;
    EXPECT_EQ(ArchiveVolumeName("S", second, 7), "S.part007.rar");

    EXPECT_EQ(PartDigitWidth("a.part01.rar"), 2u);
    EXPECT_EQ(PartDigitWidth("A.PART0001.RAR"), 4u);
    EXPECT_EQ(PartDigitWidth("a.part1.rar"), 1u);
    // Five digits are too many for a part number, so the width is 0, the same answer as for a name
    // outside the second scheme.
    EXPECT_EQ(PartDigitWidth("a.part12345.rar"), 0u);
    EXPECT_EQ(PartDigitWidth("a.r01"), 0u);
    EXPECT_EQ(PartDigitWidth("part1.rar"), 1u);
    EXPECT_EQ(PartDigitWidth("art1.rar"), 0u);
}

}  // namespace
}  // namespace fh

namespace fh {
namespace {

// The passes split names without the pattern; they must split exactly as it does.
TEST(HighestNames, FastSplitAgreesWithThePattern) {
    std::vector<std::string> names = {"a.rar",
                                      "A.RAR",
                                      ".rar",
                                      "rar",
                                      "x.r00",
                                      "x.U99",
                                      "x.v00",
                                      "x.r0",
                                      "x.r000",
                                      "a.b.part01.rar",
                                      "x.part01.r00",
                                      "x.zip",
                                      "Movie.CD1.part07.rar",
                                      "x.part0.rar",
                                      "x.part12345.rar",
                                      "x.part1234.rar",
                                      "x.part1.rar",
                                      "x.part1xrar",
                                      "x.part12345rar",
                                      "xpart07.rar",
                                      "a.part1.part22.rar",
                                      "a..rar",
                                      "a.rar.rar",
                                      "a.PaRt9.RaR",
                                      std::string("a\n.rar"),
                                      std::string("a\0b.r01", 7),
                                      "a.part\n1.rar",
                                      "é.part01.rar",
                                      "a.part01.rar\n",
                                      "..part1..rar",
                                      ".part1.rar"};
    // And random names over the characters that matter.
    const std::string alphabet = std::string("..partPARTsu0159x\n\xC3", 19) + std::string(1, '\0');
    // A fixed seed makes the xorshift sequence, and so any failure, repeatable. It must not be
    // zero, or every later value would be zero too.
    std::uint32_t x = 12345;
    for (int i = 0; i < 200000; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        std::string name;
        const std::size_t length = x % 18;
        for (std::size_t k = 0; k < length; ++k) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            name.push_back(alphabet[x % alphabet.size()]);
        }
        // Lean towards names that end like volumes.
        static const char* endings[] = {"", "rar", ".rar", "r01", ".s99", "part1.rar", "1.rar"};
        name += endings[(x >> 8) % 7];
        names.push_back(name);
    }
    for (const std::string& name : names) {
        // Preset so that a splitter that succeeds without setting an output shows up as a
        // difference from the other.
        std::string base1 = "unset", ext1 = "unset", base2 = "unset", ext2 = "unset";
        const bool slow = SplitArchiveName(name, base1, ext1);
        const bool fast = SplitArchiveNameFast(name, base2, ext2);
        // Fatal, so the first disagreement ends the run instead of flooding the output;
        // PrintToString makes newlines and NULs in the name visible.
        ASSERT_EQ(slow, fast) << testing::PrintToString(name);
        // The outputs are compared only on success; what a failed split leaves in them is not part
        // of the agreement.
        if (slow) {
            ASSERT_EQ(base1, base2) << testing::PrintToString(name);
            ASSERT_EQ(ext1, ext2) << testing::PrintToString(name);
        }
    }
}

}  // namespace
}  // namespace fh
