/*
 * Fixes the results of the text helpers byte by byte, with non-ASCII bytes spelled as hex escapes.
 * The helpers fold case, convert UTF-16, judge file names, escape names for display and format
 * text. The tests share no state, so their order does not matter.
 */
#include "platform/Text.h"

#include <gtest/gtest.h>

namespace fh {
namespace {

TEST(Text, FoldingTouchesAsciiLettersOnly) {
    EXPECT_EQ(MakeLower("MoVie.R01"), "movie.r01");
    // "É" in UTF-8 must survive byte for byte.
    EXPECT_EQ(MakeLower("\xC3\x89T\xC3\xA9"), "\xC3\x89t\xC3\xA9");
    EXPECT_EQ(CompareNoCase("ABC", "abc"), 0);
    EXPECT_LT(CompareNoCase("abc", "ABD"), 0);
    EXPECT_LT(CompareNoCase("ab", "abc"), 0);
    // 0xC3 is 195 unsigned, above 'z' at 122; as a signed char it would be -61 and sort first.
    EXPECT_GT(CompareNoCase("\xC3", "z"), 0);  // bytes compare unsigned
    EXPECT_TRUE(EndsWithNoCase("x.SFV", ".sfv"));
    EXPECT_FALSE(EndsWithNoCase("sfv", ".sfv"));
}

TEST(Text, Utf16LeToUtf8) {
    const std::uint8_t ascii[] = {'a', 0, '.', 0, 'r', 0};
    // The second argument counts 16-bit units, not bytes: 3 for these 6 bytes.
    EXPECT_EQ(Utf16LeToUtf8(ascii, 3), "a.r");
    const std::uint8_t accented[] = {0xE9, 0x00, 0xAC, 0x20};  // é €
    EXPECT_EQ(Utf16LeToUtf8(accented, 2), "\xC3\xA9\xE2\x82\xAC");
    // The units are 0xD83D and 0xDE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    const std::uint8_t pair[] = {0x3D, 0xD8, 0x00, 0xDE};  // U+1F600
    EXPECT_EQ(Utf16LeToUtf8(pair, 2), "\xF0\x9F\x98\x80");
    // A low surrogate with no high one before it becomes U+FFFD, and the 'x' after it is kept.
    const std::uint8_t lone[] = {0x00, 0xDC, 'x', 0};
    EXPECT_EQ(Utf16LeToUtf8(lone, 2), "\xEF\xBF\xBDx");
}

TEST(Text, PlainFileNames) {
    for (const char* good : {"a", "movie.r00", "..x", "a b", ".sfvdb"})
        EXPECT_TRUE(IsPlainFileName(good)) << good;
    for (std::string_view bad :
         {std::string_view(""), std::string_view("."), std::string_view(".."),
          std::string_view("../x"), std::string_view("/etc/x"), std::string_view("a\0b", 3)})
        EXPECT_FALSE(IsPlainFileName(bad)) << bad;
}

// What every output shows of a name: one line, nothing a terminal acts on, and two
// different names never alike.
TEST(Text, EscapeNameLeavesOnlyPrintableText) {
    // The C1 literal is split after \x9B because a hex escape takes in every hex digit that
    // follows, and "31" would join it.
    const struct {
        std::string_view name, shown;
    } cases[] = {
        {"plain.rar", "plain.rar"},
        {"two\nlines\r", "two\\nlines\\r"},
        {"tab\there", "tab\\there"},
        {"back\\slash", "back\\\\slash"},
        {"\\n", "\\\\n"},  // not the same as a line feed
        {"\x1b[2J\x07\x7f", "\\x1b[2J\\x07\\x7f"},
        {std::string_view("nul\0x", 5), "nul\\x00x"},
        {"csi\xC2\x9B"
         "31m",
         "csi\\xc2\\x9b31m"},  // U+009B, a C1 control
        {"stray\xFF\xC3", "stray\\xff\\xc3"},
        {"\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80", "\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80"},
    };
    for (const auto& c : cases) EXPECT_EQ(EscapeName(c.name), c.shown) << c.name;
    // With true, line feeds stay while other controls are still escaped.
    EXPECT_EQ(EscapeControls("keep\nthis\x1b", true), "keep\nthis\\x1b");
}

TEST(Text, FormatGrowsPastItsFirstBuffer) {
    const std::string long_text(1000, 'x');
    EXPECT_EQ(Format("%s!", long_text.c_str()), long_text + "!");
    EXPECT_EQ(Format("%08X", 0xABCu), "00000ABC");
}

}  // namespace
}  // namespace fh
