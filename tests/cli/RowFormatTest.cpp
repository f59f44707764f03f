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

std::vector<CListedRow> Listed(std::initializer_list<CRow> rows) {
    std::vector<CListedRow> listed;
    for (const CRow& row : rows) listed.push_back({row, {}, {}});
    return listed;
}

TEST(RowFormat, TsvEscapesAndNamesTheColour) {
    const std::string out =
        FormatRows(Listed({Row("a\tb\\c\nd", EColour::darkRed)}), ERowFormat::tsv);
    EXPECT_EQ(out,
              "Type\tName\tDays\tSize\tStatus\tInfo1\tInfo2\tColour\tname_on_disk\n"
              "disk only\ta\\tb\\\\c\\nd\t3\t1.0 KB\t\t\t\tdark red\t\n");
}

TEST(RowFormat, JsonIsValidWhateverTheBytes) {
    EXPECT_EQ(JsonString("x\"\\\x01\xC3\xA9\xFF\xC3"),
              "\"x\\\"\\\\\\u0001\xC3\xA9\\u00ff\\u00c3\"");
    EXPECT_EQ(JsonString("\xED\xA0\x80"), "\"\\u00ed\\u00a0\\u0080\"");  // a lone surrogate
    EXPECT_EQ(FormatRows({}, ERowFormat::json), "[]\n");
    const std::string out = FormatRows(Listed({Row("m.rar", EColour::blue)}), ERowFormat::json);
    EXPECT_EQ(out,
              "[\n  {\"type\": \"disk only\", \"name\": \"m.rar\", \"days\": \"3\", "
              "\"size\": \"1.0 KB\", \"status\": \"\", \"info1\": \"\", \"info2\": \"\", "
              "\"colour\": \"blue\"}\n]\n");
}

// Columns line up on a terminal: a CJK character takes two columns, a combining accent none.
TEST(RowFormat, TableAlignsColumnsByDisplayWidth) {
    const std::string wide = "\xE6\x97\xA5\xE6\x9C\xAC";  // two characters, four columns
    const std::string combined = "e\xCC\x81t\xC3\xA9";    // three columns
    const std::string out =
        FormatRows(Listed({Row(wide), Row(combined), Row("long-name")}), ERowFormat::table);
    EXPECT_EQ(out,
              "Type       Name       Days  Size    Status  Info1  Info2\n"
              "disk only  " +
                  wide +
                  "       3     1.0 KB\n"
                  "disk only  " +
                  combined +
                  "        3     1.0 KB\n"
                  "disk only  long-name  3     1.0 KB\n");
    EXPECT_EQ(DisplayWidth(wide), 4u);
    EXPECT_EQ(DisplayWidth(combined), 3u);
}

// On a terminal each row is written in its list colour, black in the terminal's own.
TEST(RowFormat, TableInColour) {
    const std::string out = FormatRows(
        Listed({Row("bad", EColour::darkRed), Row("ok", EColour::black)}), ERowFormat::table, true);
    EXPECT_EQ(out,
              "Type       Name  Days  Size    Status  Info1  Info2\n"
              "\033[31mdisk only  bad   3     1.0 KB\033[0m\n"
              "disk only  ok    3     1.0 KB\n");
}

// Two names that differ in bytes never read alike: one that is not UTF-8 carries its bytes.
TEST(RowFormat, JsonKeepsNamesThatAreNotUtf8) {
    CListedRow latin1{Row("caf\xE9"), {}, {}};
    latin1.numbers.sizeBytes = 1024;
    latin1.numbers.ageDays = -2;
    const std::string out = FormatRows({latin1, {Row("caf\xC3\xA9"), {}, {}}}, ERowFormat::json);
    EXPECT_EQ(out,
              "[\n  {\"type\": \"disk only\", \"name\": \"caf\\u00e9\", \"name_bytes\": "
              "\"636166e9\", \"days\": \"3\", \"size\": \"1.0 KB\", \"status\": \"\", "
              "\"info1\": \"\", \"info2\": \"\", \"colour\": \"green\", \"size_bytes\": 1024, "
              "\"age_days\": -2},\n"
              "  {\"type\": \"disk only\", \"name\": \"caf\xC3\xA9\", \"days\": \"3\", "
              "\"size\": \"1.0 KB\", \"status\": \"\", \"info1\": \"\", \"info2\": \"\", "
              "\"colour\": \"green\"}\n]\n");
}

// Names come from the disk and from PAR file lists: none may drive the terminal.
TEST(RowFormat, TableShowsControlBytesAsEscapes) {
    const std::string out = FormatRows(Listed({Row("a\x1b[31mb\tc\x7f")}), ERowFormat::table);
    EXPECT_EQ(out,
              "Type       Name               Days  Size    Status  Info1  Info2\n"
              "disk only  a\\x1b[31mb\\tc\\x7f  3     1.0 KB\n");
}

// C1 controls arrive as valid UTF-8 (U+009B is CSI to a terminal), and a byte that is no
// UTF-8 would be shown as whatever the terminal makes of it; both are written as bytes.
TEST(RowFormat, TableShowsC1ControlsAndStrayBytesAsEscapes) {
    const std::string out = FormatRows(Listed({Row("a\xC2\x9B"
                                                   "31mb\xFF\xC3"
                                                   "c\xC2\xA0\xC3\xA9")}),
                                       ERowFormat::table);
    EXPECT_EQ(out, "Type       Name" + std::string(22, ' ') +
                       "Days  Size    Status  Info1  Info2\n"
                       "disk only  a\\xc2\\x9b31mb\\xff\\xc3c\xC2\xA0\xC3\xA9  3     1.0 KB\n");
    EXPECT_EQ(EscapeControls("line\none\x1b\n", true), "line\none\\x1b\n");
    EXPECT_EQ(EscapeControls("line\n", false), "line\\x0a");
}

TEST(RowFormat, ParseRowFormat) {
    EXPECT_EQ(ParseRowFormat("json"), ERowFormat::json);
    EXPECT_EQ(ParseRowFormat("TSV"), std::nullopt);
}

}  // namespace
}  // namespace fh::cli
