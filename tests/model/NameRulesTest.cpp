/*
 * Checks how volume file names are split, classified, numbered and built, how byte counts become
 * text, and how clipboard and system errors reach the user. Most tests walk a table of inputs and
 * expected results and print the input on failure, so a new case is one more row. The name and
 * size functions are called directly, while the message tests go through a recording desktop that
 * keeps what would have been shown.
 */
#include "model/NameRules.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "RecordingDesktop.h"
#include "platform/Desktop.h"
#include "platform/LastError.h"

namespace fh {
namespace {

struct SplitCase {
    const char* name;
    bool matches;
    const char* base;
    const char* ext;
};

// The extension comes back in lower case while the base keeps its case: "x.PART3.RAR" gives "x"
// and "part3.rar". Five digits are too many for a part number, so "x.part12345.rar" falls back to
// the plain "rar" ending and the digits stay in the base.
TEST(NameRules, SplitArchiveName) {
    const SplitCase cases[] = {
        {"Movie.CD1.part07.rar", true, "Movie.CD1", "part07.rar"},
        {"a.b.part01.rar", true, "a.b", "part01.rar"},
        {"x.part01.r00", true, "x.part01", "r00"},
        {"movie.r05", true, "movie", "r05"},
        {"movie.rar", true, "movie", "rar"},
        {"X.RAR", true, "X", "rar"},
        {"x.PART3.RAR", true, "x", "part3.rar"},
        {"x.s99", true, "x", "s99"},
        {"x.part12345.rar", true, "x.part12345", "rar"},
        {"x.zip", false, "", ""},
        {"x.v00", false, "", ""},
        {"rar", false, "", ""},
        {"x.r5", false, "", ""},
    };
    for (const SplitCase& c : cases) {
        // The marker text proves that a name that doesn't match leaves both outputs as they were;
        // the empty strings in those rows are not compared.
        std::string base = "untouched", ext = "untouched";
        EXPECT_EQ(SplitArchiveName(c.name, base, ext), c.matches) << c.name;
        EXPECT_EQ(base, c.matches ? c.base : "untouched") << c.name;
        EXPECT_EQ(ext, c.matches ? c.ext : "untouched") << c.name;
    }
}

TEST(NameRules, SplitParName) {
    const SplitCase cases[] = {
        {"set.vol.P01", true, "set.vol", "p01"},
        {"set.par", true, "set", "par"},
        {"Set.Q99", true, "Set", "q99"},
        {"x.par2", false, "", ""},
        {"x.p1", false, "", ""},
        {"x.rar", false, "", ""},
    };
    for (const SplitCase& c : cases) {
        std::string base = "untouched", ext = "untouched";
        EXPECT_EQ(SplitParName(c.name, base, ext), c.matches) << c.name;
        EXPECT_EQ(base, c.matches ? c.base : "untouched") << c.name;
        EXPECT_EQ(ext, c.matches ? c.ext : "untouched") << c.name;
    }
}

// A bare "rar" is scheme 1 but "movie.rar" is 0, so the plain form must be the whole text.
// "xpart1xrar" gives 2, so the characters around the part number need not be dots.
TEST(NameRules, ArchiveSchemeOfFollowsTheAlternationPrecedence) {
    const std::pair<const char*, int> cases[] = {
        {"rar", 1},        {"r05", 1},       {"RAR", 1},
        {"part07.rar", 2}, {"movie.r05", 1}, {"movie.part07.rar", 2},
        {"movie.rar", 0},  {"movie.zip", 0}, {"xpart1xrar", 2},
        {"movie.u99", 1},  {"", 0},
    };
    for (const auto& [text, scheme] : cases) EXPECT_EQ(ArchiveSchemeOf(text), scheme) << text;
}

// Old-style numbers are the volume index plus one, with 100 per letter: "s00" is 100 + 0 + 1 =
// 101. Zero means no number was found, but "x.part0.rar" gives it too.
TEST(NameRules, PartNumberOf) {
    const std::pair<const char*, unsigned> cases[] = {
        {"x.part007.rar", 7}, {"X.PART12.RAR", 12}, {"x.part0.rar", 0}, {"x.part12345.rar", 0},
        {"r00", 1},           {"r99", 100},         {"s00", 101},       {"u99", 400},
        {"movie.r05", 6},     {"x.r5", 0},          {"x.p01", 0},       {"x.rar", 0},
        {"part3.rar", 3},
    };
    for (const auto& [text, number] : cases) EXPECT_EQ(PartNumberOf(text), number) << text;
}

TEST(NameRules, VolumeIndexAndExtensionAreInverse) {
    // The range starts at -1, so the value before "r00" must also survive the round trip.
    for (int i = -1; i <= 399; ++i) {
        const std::string ext = VolumeExtension(i);
        EXPECT_EQ(VolumeIndexOf(ext), i) << ext;
    }
    EXPECT_EQ(VolumeExtension(0), "r00");
    EXPECT_EQ(VolumeExtension(5), "r05");
    EXPECT_EQ(VolumeExtension(100), "s00");
    EXPECT_EQ(VolumeExtension(399), "u99");
    EXPECT_EQ(VolumeIndexOf("S00"), 100);
}

// Scheme 2 uses the number as given and pads it to at least three digits; an unknown scheme gives
// an empty name.
TEST(NameRules, PartName) {
    EXPECT_EQ(PartName(0, 1), "r00");
    EXPECT_EQ(PartName(100, 1), "s00");
    EXPECT_EQ(PartName(7, 2), "part007.rar");
    EXPECT_EQ(PartName(1234, 2), "part1234.rar");
    EXPECT_EQ(PartName(7, 0), "");
    EXPECT_EQ(PartName(7, 3), "");
}

// Units change before the value reaches 1024: KB gives way to MB at 500 * 1024 = 512000 bytes,
// shown as 0.5, and the later steps come at 1000 units.
TEST(NameRules, FormatSizeThresholds) {
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "0 Bytes"},
        {999, "999 Bytes"},
        {1000, "1.0 KB"},
        {511999, "500.0 KB"},
        {512000, "0.5 MB"},
        {1048575999, "1000.0 MB"},
        {1048576000, "1.0 GB"},
        {1073741823999LL, "1000.0 GB"},
        {1073741824000LL, "1.0 TB"},
        {-1, "Unknown"},
        {5LL << 40, "5.0 TB"},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(FormatSize(bytes), text) << bytes;
}

TEST(NameRules, PatternsAreSafeToUseFromManyThreadsFirst) {
    std::vector<std::thread> threads;
    // Sized before the threads start, so each writes its own element without a lock; -1 would
    // expose one that never wrote.
    std::vector<int> results(8, -1);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] { results[t] = ArchiveSchemeOf("a.part1.rar"); });
    for (auto& thread : threads) thread.join();
    for (int r : results) EXPECT_EQ(r, 2);
}

class NameRulesDesktop : public ::testing::Test {
protected:
    test::CRecordingDesktop desktop;
};

TEST_F(NameRulesDesktop, ClipboardSuccessAndEachFailureText) {
    EXPECT_TRUE(CopyTextToClipboard(desktop, ""));
    EXPECT_EQ(desktop.Clipboard(), "");
    EXPECT_TRUE(desktop.Messages().empty());

    const std::pair<EClipboardResult, const char*> failures[] = {
        {EClipboardResult::cannotOpen, "Cannot open the Clipboard"},
        {EClipboardResult::cannotEmpty, "Cannot empty the Clipboard"},
        {EClipboardResult::cannotSet, "Unable to set Clipboard data"},
    };
    for (const auto& [result, text] : failures) {
        desktop.AnswerClipboard(result);
        // Drops the previous round's message, so the count of one below belongs to this failure
        // alone.
        desktop.Clear();
        EXPECT_FALSE(CopyTextToClipboard(desktop, "x"));
        ASSERT_EQ(desktop.Messages().size(), 1u);
        EXPECT_EQ(desktop.Messages()[0],
                  (test::CRecordingDesktop::CMessage{text, EMessageIcon::warning}));
    }
}

TEST_F(NameRulesDesktop, ShowLastErrorAppendsTheCause) {
    SetLastErrorCode(ENOENT);
    EXPECT_EQ(LastErrorText(), "No such file or directory");
    ShowLastError(desktop, "CVDisk::CRCFile, VirtualAlloc FAILED.");
    ASSERT_EQ(desktop.Messages().size(), 1u);
    EXPECT_EQ(desktop.Messages()[0].first,
              "CVDisk::CRCFile, VirtualAlloc FAILED.\n\nCause: No such file or directory\n");
    SetLastErrorCode(0);
    EXPECT_EQ(LastErrorText(), "");
}

}  // namespace
}  // namespace fh
