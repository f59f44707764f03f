/*
 * Turns the rows of a folder view into text for a command to print: TSV, JSON or an aligned table.
 * ListedRows pairs the view's rows with exact numbers from the model, and FormatRows renders that
 * list without going back to either. The escaping helpers also serve the other commands' reports.
 * In the JSON path text is escaped first and the array builders then join finished pieces, so
 * nothing is escaped twice. Nothing here writes to a stream; the caller does.
 */
#include "cli/RowFormat.h"

#include <locale.h>
#include <wchar.h>

#include <algorithm>
#include <array>

#include "cli/Terminal.h"
#include "platform/Text.h"
#include "view/core/CFolderView.h"

namespace fh::cli {

namespace {

// Headers, JSON keys and Fields share one column order, matched by index alone. FormatRows spells
// out the TSV header separately, so a column change has to be made there too.
constexpr std::array<const char*, 7> kHeaders = {"Type",   "Name",  "Days", "Size",
                                                 "Status", "Info1", "Info2"};
constexpr std::array<const char*, 7> kJsonKeys = {"type",   "name",  "days", "size",
                                                  "status", "info1", "info2"};

// The pointers lead into the given row, so they must not be used after it is gone.
std::array<const std::string*, 7> Fields(const CRow& row) {
    return {&row.texts.type,   &row.name,        &row.texts.days, &row.texts.size,
            &row.texts.status, &row.texts.info1, &row.texts.info2};
}

// Decodes the valid UTF-8 sequence of the given length at text[i].
char32_t CodePoint(const std::string& text, std::size_t i, std::size_t length) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    // The shift leaves the lead byte's payload bits: for length 3, 0x7F >> 3 is 0x0F. The bytes E2
    // 82 AC thus give 0x2, then 0x82, then 0x20AC.
    char32_t cp = length == 1 ? byte(i) : byte(i) & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) cp = (cp << 6) | (byte(i + k) & 0x3F);
    return cp;
}

// The text brings its own leading comma, so another member must precede it. A missing value leaves
// the key out altogether rather than writing null.
std::string JsonNumber(const char* key, const std::optional<std::int64_t>& value) {
    return value ? Format(", \"%s\": %lld", key, static_cast<long long>(*value)) : "";
}
std::string JsonNumber(const char* key, const std::optional<std::uint64_t>& value) {
    return value ? Format(", \"%s\": %llu", key, static_cast<unsigned long long>(*value)) : "";
}

}  // namespace

// The match is exact and case-sensitive; other text, the empty one included, gives nullopt.
std::optional<ERowFormat> ParseRowFormat(const std::string& text) {
    if (text == "table") return ERowFormat::table;
    if (text == "tsv") return ERowFormat::tsv;
    if (text == "json") return ERowFormat::json;
    return std::nullopt;
}

// Rows keep the view's order. The filter receives the row's index in the view, not in the result,
// and an empty filter keeps every row.
std::vector<CListedRow> ListedRows(CFolderView& view, CFolderModel& model,
                                   const std::function<bool(std::size_t row)>& keep) {
    std::vector<CListedRow> listed;
    for (std::size_t i = 0; i < view.RowCount(); ++i) {
        if (keep && !keep(i)) continue;
        CListedRow entry{view.RowAt(i), {}, {}};
        const CRow& row = entry.row;
        CRowNumbers& numbers = entry.numbers;
        CVRarInfoCont rar;
        CVDiskCont file;
        // The archive lookup comes first, so a key known as an archive is never looked up as a
        // file. An archive's age is that of its oldest time, with the newest reported beside it.
        if (model.LookupRarInfo(row.key, rar)) {
            numbers.sizeBytes = rar.countedSize;
            numbers.estimatedSizeBytes = rar.estimatedSize;
            numbers.ageDays = view.AgeOf(rar.oldestTime);
            numbers.newestAgeDays = view.AgeOf(rar.newestTime);
        } else if (!row.texts.size.empty() && model.LookupFile(row.key, file)) {
            numbers.sizeBytes = file.size;
            numbers.ageDays = view.AgeOf(file.modified);
            // Set only for a file with a recorded true name; otherwise the JSON omits the member
            // and the TSV column stays empty.
            if (!file.trueName.empty()) entry.nameOnDisk = file.name;
        }
        listed.push_back(std::move(entry));
    }
    return listed;
}

// The backslash is doubled so that the escapes can be undone: a real tab becomes \t, while a
// backslash followed by t becomes \\t. Other bytes pass unchanged, even invalid UTF-8.
std::string TsvField(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\\':
                out += "\\\\";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            const std::size_t length = Utf8SequenceLength(text, i);
            if (length == 0) {
                out += Format("\\u%04x", c);
                ++i;
            } else {
                out.append(text, i, length);
                i += length;
            }
            continue;
        }
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20 || c == 0x7F)
                    out += Format("\\u%04x", c);
                else
                    out += char(c);
        }
        ++i;
    }
    return out + "\"";
}

std::string JsonTextMember(const char* key, const std::string& text) {
    std::string member = Format("\"%s\": ", key) + JsonString(text);
    if (!IsValidUtf8(text)) {
        member += Format(", \"%s_bytes\": \"", key);
        for (char c : text) member += Format("%02x", static_cast<unsigned char>(c));
        member += "\"";
    }
    return member;
}

// The values must be finished JSON. This is the outermost array, one value per line and ending in
// a line end; JsonArray makes the one-line form for nesting.
std::string JsonArrayLines(const std::vector<std::string>& values) {
    if (values.empty()) return "[]\n";
    std::string out = "[";
    for (std::size_t i = 0; i < values.size(); ++i) out += (i ? ",\n  " : "\n  ") + values[i];
    return out + "\n]\n";
}

// Objects rather than plain strings, so that each name has room for its bytes member.
std::string JsonNameArray(const std::vector<std::string>& names) {
    std::vector<std::string> objects;
    for (const std::string& name : names)
        objects.push_back("{" + JsonTextMember("name", name) + "}");
    return JsonArray(objects);
}

// TsvField leaves a slash alone, so the list splits back into its names only if none contains one.
std::string TsvNames(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& name : names) out += (out.empty() ? "" : "/") + TsvField(name);
    return out;
}

std::string JsonArray(const std::vector<std::string>& values) {
    std::string out = "[";
    for (std::size_t i = 0; i < values.size(); ++i) out += (i ? ", " : "") + values[i];
    return out + "]";
}

// Counts terminal columns, not bytes or characters: a two-byte accented letter takes one column, a
// wide East Asian character two, a combining mark none.
std::size_t DisplayWidth(const std::string& text) {
    // wcwidth needs a UTF-8 character type whatever the user's locale; C.UTF-8 is built
    // into the C library. Without it, each character counts one.
    static const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr));
    // uselocale changes the calling thread only, and the previous locale is put back at the end; a
    // return added inside the loop would skip that.
    const locale_t previous = utf8 ? ::uselocale(utf8) : locale_t(nullptr);
    std::size_t width = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t length = c < 0x80 ? 1 : Utf8SequenceLength(text, i);
        if (length == 0) {
            ++width;  // a stray byte: the table shows it as \xNN before it is measured
            ++i;
            continue;
        }
        const int columns = utf8 ? ::wcwidth(static_cast<wchar_t>(CodePoint(text, i, length))) : 1;
        // wcwidth gives -1 for an unprintable character, which must not reach the unsigned sum.
        width += columns < 0 ? 1 : static_cast<std::size_t>(columns);
        i += length;
    }
    if (utf8) ::uselocale(previous);
    return width;
}

// Black is the empty string, meaning the terminal's own colour; AlignedTable then writes no reset
// either.
const char* AnsiColour(EColour colour) {
    switch (colour) {
        case EColour::black:
            return "";
        case EColour::grey:
            return "\033[90m";
        case EColour::green:
            return "\033[32m";
        case EColour::darkRed:
            return "\033[31m";
        case EColour::red:
            return "\033[1;91m";
        case EColour::orange:
            return "\033[33m";
        case EColour::blue:
            return "\033[34m";
    }
    return "";
}

// Works in two passes, since a column's width is known only after every line is measured. Padding
// fills to the widest cell plus two: in a column 6 wide, a cell of 4 gets 4 spaces.
std::string AlignedTable(const std::vector<std::vector<std::string>>& cells,
                         const std::vector<const char*>& lineColours) {
    std::vector<std::size_t> widths;
    for (const auto& line : cells) {
        // Lines may differ in length; the widths grow to fit the longest.
        if (widths.size() < line.size()) widths.resize(line.size());
        for (std::size_t f = 0; f < line.size(); ++f)
            widths[f] = std::max(widths[f], DisplayWidth(line[f]));
    }
    std::string out;
    for (std::size_t l = 0; l < cells.size(); ++l) {
        std::string text;
        for (std::size_t f = 0; f < cells[l].size(); ++f) {
            text += cells[l][f];
            if (f + 1 < cells[l].size())
                text.append(widths[f] - DisplayWidth(cells[l][f]) + 2, ' ');
        }
        while (!text.empty() && text.back() == ' ') text.pop_back();
        // The colours may be fewer than the lines or hold nullptr; such lines stay plain. Colour
        // is added after measuring, so its bytes never count as width.
        const char* colour = l < lineColours.size() && lineColours[l] ? lineColours[l] : "";
        out += *colour ? colour + text + kAnsiReset + "\n" : text + "\n";
    }
    return out;
}

// The colour switch affects the table alone; TSV and JSON carry the colour's name as data instead.
// With no rows, TSV and table still give their header and JSON an empty array.
std::string FormatRows(const std::vector<CListedRow>& rows, ERowFormat format, bool colour) {
    std::string out;
    switch (format) {
        case ERowFormat::tsv:
            out = "Type\tName\tDays\tSize\tStatus\tInfo1\tInfo2\tColour\tname_on_disk\n";
            for (const CListedRow& listed : rows) {
                for (const std::string* field : Fields(listed.row)) out += TsvField(*field) + "\t";
                out += ColourName(listed.row.texts.colour);
                out += "\t" + TsvField(listed.nameOnDisk.value_or(std::string()));
                out += "\n";
            }
            break;
        case ERowFormat::json: {
            std::vector<std::string> objects;
            for (const CListedRow& listed : rows) {
                std::string object = "{";
                const auto fields = Fields(listed.row);
                for (std::size_t f = 0; f < fields.size(); ++f)
                    object += JsonTextMember(kJsonKeys[f], *fields[f]) + ", ";
                // Always written, so the optional members after it can each start with a comma.
                object += "\"colour\": " + JsonString(ColourName(listed.row.texts.colour));
                if (listed.nameOnDisk)
                    object += ", " + JsonTextMember("name_on_disk", *listed.nameOnDisk);
                const CRowNumbers& numbers = listed.numbers;
                object += JsonNumber("size_bytes", numbers.sizeBytes) +
                          JsonNumber("estimated_size_bytes", numbers.estimatedSizeBytes) +
                          JsonNumber("age_days", numbers.ageDays) +
                          JsonNumber("newest_age_days", numbers.newestAgeDays) + "}";
                objects.push_back(std::move(object));
            }
            out = JsonArrayLines(objects);
            break;
        }
        case ERowFormat::table: {
            std::vector<std::vector<std::string>> cells;
            std::vector<const char*> colours;
            cells.reserve(rows.size() + 1);
            cells.emplace_back(kHeaders.begin(), kHeaders.end());
            // Holds the header's place, keeping the colours in step with the cells.
            colours.push_back(nullptr);
            for (const CListedRow& listed : rows) {
                // Names shown as every output shows them: a line end would break the
                // table's lines, a control byte move the cursor or recolour the terminal.
                std::vector<std::string> line;
                for (const std::string* field : Fields(listed.row))
                    line.push_back(EscapeName(*field));
                cells.push_back(std::move(line));
                colours.push_back(colour ? AnsiColour(listed.row.texts.colour) : nullptr);
            }
            out = AlignedTable(cells, colours);
            break;
        }
    }
    return out;
}

}  // namespace fh::cli
