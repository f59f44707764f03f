#pragma once
// What one list row shows: seven column texts and a text colour, built at paint time.

#include <cstdint>
#include <span>
#include <string>

namespace fh {

enum class EColour { black, grey, green, darkRed, red, orange, blue };

struct CRgb {
    std::uint8_t red, green, blue;
};

CRgb RgbOf(EColour colour);
// "black", "grey", "green", "dark red", "red", "orange", "blue".
const char* ColourName(EColour colour);

struct CRowTexts {
    EColour colour = EColour::black;
    std::string type;
    std::string days;
    std::string size;
    std::string status;
    std::string info1;
    std::string info2;
};

// The list's columns: 0 "Type", 1 "Name", 2 "Days", 3 "Size", 4 "Status", 5 "Info1",
// 6 "Info2".
inline constexpr int kColumnCount = 7;
const char* ColumnHeader(int column);
// In pixels, when the tool settings hold no width of their own.
int DefaultColumnWidth(int column);
// The widest texts of the columns whose texts are bounded (Type, Days, Size, Status, and
// Info1 as an archive row shows it), so that a front end can fit a column left at its
// default width to its font; empty for the others (Name, Info2).
std::span<const char* const> WidestColumnTexts(int column);

// One row as a front end prints it: the display name with the texts.
struct CRow {
    std::string key;
    std::string name;
    CRowTexts texts;
    bool known = true;  // false when no kind of row applied; only the name is shown
};

// The text of one column of a row; empty for a column that does not exist.
const std::string& ColumnText(const CRow& row, int column);

}  // namespace fh
