/*
 * Turns a colour or a column number into what a front end shows, through switches and constant
 * tables that hold no changing state. The column functions share one numbering, 0 to 6, so a
 * column that is added or moved must change in each of them together. A column outside the range
 * gives an empty text, a width of 0 or an empty span, so callers need not check it first.
 */
#include "view/core/RowTexts.h"

namespace fh {

CRgb RgbOf(EColour colour) {
    switch (colour) {
        case EColour::black:
            return {0, 0, 0};
        case EColour::grey:
            return {160, 160, 160};
        case EColour::green:
            return {0, 160, 0};
        case EColour::darkRed:
            return {160, 0, 0};
        case EColour::red:
            return {255, 0, 0};
        case EColour::orange:
            return {206, 138, 23};
        case EColour::blue:
            return {0, 0, 255};
    }
    // Reached only by a value that is none of the enumerators. The switch has no default, so a
    // compiler can warn when a new colour lacks a case.
    return {0, 0, 0};
}

const char* ColourName(EColour colour) {
    switch (colour) {
        case EColour::black:
            return "black";
        case EColour::grey:
            return "grey";
        case EColour::green:
            return "green";
        case EColour::darkRed:
            return "dark red";
        case EColour::red:
            return "red";
        case EColour::orange:
            return "orange";
        case EColour::blue:
            return "blue";
    }
    return "black";
}

const char* ColumnHeader(int column) {
    // Indexed by column number. Too many entries would not compile, but too few would leave null
    // pointers at the end.
    static const char* const headers[kColumnCount] = {"Type",   "Name",  "Days", "Size",
                                                      "Status", "Info1", "Info2"};
    // The column is signed, so both ends are tested: -1 and 7 each give the empty text.
    return column >= 0 && column < kColumnCount ? headers[column] : "";
}

int DefaultColumnWidth(int column) {
    static const int widths[kColumnCount] = {100, 300, 50, 50, 100, 100, 1000};
    return column >= 0 && column < kColumnCount ? widths[column] : 0;
}

// The arrays are static because the span only points at them and must stay valid after the return.
// Each array converts to a span of its own length, 8 for the types and 1 for the days.
std::span<const char* const> WidestColumnTexts(int column) {
    // Every kind of row; ages in days as an archive row gives them; sizes as FormatSize
    // words them (an archive row shows two), and the text of a size that cannot be read;
    // the statuses with a count; an archive row's counts with its PAR credit.
    static const char* const types[] = {"rar info",     "par only",     "sfv only",   "gap",
                                        "disk + par c", "disk + par p", "disk + sfv", "disk only"};
    static const char* const days[] = {"9999 - 9999"};
    static const char* const sizes[] = {"999 Bytes", "1000.0 GB / 1000.0 GB", "Unknown"};
    static const char* const statuses[] = {"open error: 9999", "size bad: 9999", "crc bad: 9999",
                                           "pending: 9999",    "complete?",      "last part"};
    static const char* const counts[] = {"999 / 999+ (999 / 999)"};
    switch (column) {
        case 0:
            return types;
        case 2:
            return days;
        case 3:
            return sizes;
        case 4:
            return statuses;
        case 5:
            return counts;
        default:
            return {};
    }
}

const std::string& ColumnText(const CRow& row, int column) {
    // The function returns a reference, so the empty text has to outlive the call. The other cases
    // refer into the row itself and hold only as long as that row does.
    static const std::string none;
    switch (column) {
        case 0:
            return row.texts.type;
        case 1:
            return row.name;
        case 2:
            return row.texts.days;
        case 3:
            return row.texts.size;
        case 4:
            return row.texts.status;
        case 5:
            return row.texts.info1;
        case 6:
            return row.texts.info2;
        default:
            return none;
    }
}

}  // namespace fh
