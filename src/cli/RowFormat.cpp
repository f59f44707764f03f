#include "cli/RowFormat.h"

#include <algorithm>
#include <array>

#include "cli/Terminal.h"
#include "platform/Text.h"

namespace fh::cli {

namespace {

constexpr std::array<const char*, 7> kHeaders = {"Type",   "Name",  "Days", "Size",
                                                 "Status", "Info1", "Info2"};

std::array<const std::string*, 7> Fields(const CRow& row) {
    return {&row.texts.type,   &row.name,        &row.texts.days, &row.texts.size,
            &row.texts.status, &row.texts.info1, &row.texts.info2};
}

// Length in characters (UTF-8 lead bytes), for column alignment.
std::size_t DisplayWidth(const std::string& text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// A cell of the table for people: escaped like a TSV field, and every other control
// character written \xNN, so that a name cannot move the cursor or recolour the terminal.
std::string TableField(const std::string& text) {
    return EscapeName(text);
}

}  // namespace

std::optional<ERowFormat> ParseRowFormat(const std::string& text) {
    if (text == "table") return ERowFormat::table;
    if (text == "tsv") return ERowFormat::tsv;
    if (text == "json") return ERowFormat::json;
    return std::nullopt;
}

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
                if (c < 0x20)
                    out += Format("\\u%04x", c);
                else
                    out += char(c);
        }
        ++i;
    }
    return out + "\"";
}

std::string FormatRows(const std::vector<CRow>& rows, ERowFormat format) {
    std::string out;
    switch (format) {
        case ERowFormat::tsv:
            out = "Type\tName\tDays\tSize\tStatus\tInfo1\tInfo2\tColour\n";
            for (const CRow& row : rows) {
                for (const std::string* field : Fields(row)) out += TsvField(*field) + "\t";
                out += ColourName(row.texts.colour);
                out += "\n";
            }
            break;
        case ERowFormat::json: {
            static constexpr std::array<const char*, 7> kKeys = {"type",   "name",  "days", "size",
                                                                 "status", "info1", "info2"};
            out = "[";
            for (std::size_t r = 0; r < rows.size(); ++r) {
                out += r ? ",\n  {" : "\n  {";
                const auto fields = Fields(rows[r]);
                for (std::size_t f = 0; f < fields.size(); ++f)
                    out += Format("\"%s\": ", kKeys[f]) + JsonString(*fields[f]) + ", ";
                out += "\"colour\": " + JsonString(ColourName(rows[r].texts.colour)) + "}";
            }
            out += rows.empty() ? "]\n" : "\n]\n";
            break;
        }
        case ERowFormat::table: {
            std::array<std::size_t, 7> widths{};
            for (std::size_t f = 0; f < widths.size(); ++f) widths[f] = DisplayWidth(kHeaders[f]);
            for (const CRow& row : rows) {
                const auto fields = Fields(row);
                for (std::size_t f = 0; f < fields.size(); ++f)
                    widths[f] = std::max(widths[f], DisplayWidth(TableField(*fields[f])));
            }
            const auto line = [&](const std::array<std::string, 7>& cells) {
                std::string text;
                for (std::size_t f = 0; f < cells.size(); ++f) {
                    text += cells[f];
                    if (f + 1 < cells.size())
                        text.append(widths[f] - DisplayWidth(cells[f]) + 2, ' ');
                }
                while (!text.empty() && text.back() == ' ') text.pop_back();
                return text + "\n";
            };
            std::array<std::string, 7> header;
            for (std::size_t f = 0; f < header.size(); ++f) header[f] = kHeaders[f];
            out = line(header);
            for (const CRow& row : rows) {
                std::array<std::string, 7> cells;
                const auto fields = Fields(row);
                // A line end inside a name would break the table's lines.
                for (std::size_t f = 0; f < cells.size(); ++f) cells[f] = TableField(*fields[f]);
                out += line(cells);
            }
            break;
        }
    }
    return out;
}

}  // namespace fh::cli
