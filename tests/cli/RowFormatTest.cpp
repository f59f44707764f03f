/*
 * Compares the exact text that FormatRows gives for a few rows as table, TSV and JSON, and tests
 * the helpers JsonString, EscapeControls and ParseRowFormat on their own. Row() builds the input:
 * fixed type, days and size, with the status and info texts left unset. Whole strings are
 * compared, so a change in spacing, column order or escaping fails here.
 */
#include "cli/RowFormat.h"

#include "cli/Terminal.h"
#include "platform/Text.h"

#include <gtest/gtest.h>

namespace fh::cli {
namespace {

CRow Row(std::string name, EColour colour = EColour::green) {
    CRow row;
    row.key = name;
    row.name = std::move(name);
    row.texts.type = "disk only";
    row.texts.days = "3";
    row.texts.size = "1.0 KB";
    row.texts.colour = colour;
    return row;
}

TEST(RowFormat, TsvEscapesAndNamesTheColour) {
    const std::string out = FormatRows({Row("a\tb\\c\nd", EColour::darkRed)}, ERowFormat::tsv);
    EXPECT_EQ(out,
              "Type\tName\tDays\tSize\tStatus\tInfo1\tInfo2\tColour\n"
              "disk only\ta\\tb\\\\c\\nd\t3\t1.0 KB\t\t\t\tdark red\n");
}

TEST(RowFormat, JsonIsValidWhateverTheBytes) {
    EXPECT_EQ(JsonString("x\"\\\x01\xC3\xA9\xFF\xC3"),
              "\"x\\\"\\\\\\u0001\xC3\xA9\\u00ff\\u00c3\"");
    EXPECT_EQ(JsonString("\xED\xA0\x80"), "\"\\u00ed\\u00a0\\u0080\"");  // a lone surrogate
    EXPECT_EQ(FormatRows({}, ERowFormat::json), "[]\n");
    const std::string out = FormatRows({Row("m.rar", EColour::blue)}, ERowFormat::json);
    EXPECT_EQ(out,
              "[\n  {\"type\": \"disk only\", \"name\": \"m.rar\", \"days\": \"3\", "
              "\"size\": \"1.0 KB\", \"status\": \"\", \"info1\": \"\", \"info2\": \"\", "
              "\"colour\": \"blue\"}\n]\n");
}

TEST(RowFormat, TableAlignsColumnsByCharacters) {
    // The first name is five bytes but three characters, so it gets six spaces to match
    // "long-name", then the gap of two.
    const std::string out =
        FormatRows({Row("\xC3\xA9t\xC3\xA9"), Row("long-name")}, ERowFormat::table);
    EXPECT_EQ(out,
              "Type       Name       Days  Size    Status  Info1  Info2\n"
              "disk only  \xC3\xA9t\xC3\xA9        3     1.0 KB\n"
              "disk only  long-name  3     1.0 KB\n");
}

// Names come from the disk and from PAR file lists: none may drive the terminal.
TEST(RowFormat, TableShowsControlBytesAsEscapes) {
    // Widths count the escaped text: the name grows to 17 characters, so "Name" is followed by 15
    // spaces.
    const std::string out = FormatRows({Row("a\x1b[31mb\tc\x7f")}, ERowFormat::table);
    EXPECT_EQ(out,
              "Type       Name               Days  Size    Status  Info1  Info2\n"
              "disk only  a\\x1b[31mb\\tc\\x7f  3     1.0 KB\n");
}

// C1 controls arrive as valid UTF-8 (U+009B is CSI to a terminal), and a byte that is no
// UTF-8 would be shown as whatever the terminal makes of it; both are written as bytes.
TEST(RowFormat, TableShowsC1ControlsAndStrayBytesAsEscapes) {
    // The literal is split because \x takes every hex digit that follows: "\x9B31" would be one
    // escape.
    const std::string out = FormatRows({Row("a\xC2\x9B"
                                            "31mb\xFF\xC3"
                                            "c\xC2\xA0\xC3\xA9")},
                                       ERowFormat::table);
    EXPECT_EQ(out, "Type       Name" + std::string(22, ' ') +
                       "Days  Size    Status  Info1  Info2\n"
                       "disk only  a\\xc2\\x9b31mb\\xff\\xc3c\xC2\xA0\xC3\xA9  3     1.0 KB\n");
    // With true a newline stays as it is; with false it is escaped too.
    EXPECT_EQ(EscapeControls("line\none\x1b\n", true), "line\none\\x1b\n");
    EXPECT_EQ(EscapeControls("line\n", false), "line\\x0a");
}

TEST(RowFormat, ParseRowFormat) {
    EXPECT_EQ(ParseRowFormat("json"), ERowFormat::json);
    EXPECT_EQ(ParseRowFormat("TSV"), std::nullopt);
}

}  // namespace
}  // namespace fh::cli
