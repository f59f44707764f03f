#pragma once
// The rows of the list as the command line prints them: an aligned table for people,
// TSV and JSON for scripts.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "view/core/RowTexts.h"

namespace fh {
class CFolderModel;
class CFolderView;
}  // namespace fh

namespace fh::cli {

enum class ERowFormat { table, tsv, json };

std::optional<ERowFormat> ParseRowFormat(const std::string& text);

// The numbers behind a row's Days and Size texts, for JSON; absent where the row shows
// none. An archive row's Days show the oldest and the newest volume's age, its Size the
// counted and the estimated size.
struct CRowNumbers {
    std::optional<std::uint64_t> sizeBytes;
    std::optional<std::uint64_t> estimatedSizeBytes;
    std::optional<std::int64_t> ageDays;
    std::optional<std::int64_t> newestAgeDays;
};

struct CListedRow {
    CRow row;
    CRowNumbers numbers;
    // A file known by its true name: what it is called on disk.
    std::optional<std::string> nameOnDisk;
};

// The view's rows with their numbers from the model, in row order; only those keep
// accepts, when given.
std::vector<CListedRow> ListedRows(CFolderView& view, CFolderModel& model,
                                   const std::function<bool(std::size_t row)>& keep = {});

// colour: the table's rows in their colours, for a terminal (other formats name it).
std::string FormatRows(const std::vector<CListedRow>& rows, ERowFormat format, bool colour = false);

// A field for a TSV line: tab, line ends and backslash escaped.
std::string TsvField(const std::string& text);
// A JSON string literal; bytes that are not valid UTF-8 become \u00XX, so the output
// is valid JSON whatever a name holds.
std::string JsonString(const std::string& text);
// "key": "text" for a JSON object; a text that is not valid UTF-8 also gets
// "key_bytes" with its bytes in lower-case hex, so that no two names read alike.
std::string JsonTextMember(const char* key, const std::string& text);
// A JSON array as a command prints it, one value a line: "[\n  a,\n  b\n]\n", "[]\n"
// when empty.
std::string JsonArrayLines(const std::vector<std::string>& values);
// [a, b]: a JSON array on one line, for a member of a record.
std::string JsonArray(const std::vector<std::string>& values);

// [{"name": ...}, ...]: objects, so that a name that is not UTF-8 keeps its bytes beside it.
std::string JsonNameArray(const std::vector<std::string>& names);
// "a/b": the names of a TSV field; no file name holds a '/'.
std::string TsvNames(const std::vector<std::string>& names);

// Columns a text takes on a terminal (wcwidth of each character; a character with no
// width of its own counts one).
std::size_t DisplayWidth(const std::string& text);
// The escape sequence that starts text in a row colour, and the one that ends it; black
// is the terminal's own colour.
const char* AnsiColour(EColour colour);
inline constexpr const char* kAnsiReset = "\033[0m";

// A table of plain cells aligned by display width, two blanks between the columns and no
// trailing blanks; the first row is the header.
std::string AlignedTable(const std::vector<std::vector<std::string>>& cells,
                         const std::vector<const char*>& lineColours = {});

}  // namespace fh::cli
