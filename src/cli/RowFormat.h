#pragma once
// The rows of the list as the command line prints them: an aligned table for people,
// TSV and JSON for scripts.

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "view/core/RowTexts.h"

namespace fh::cli {

enum class ERowFormat { table, tsv, json };

std::optional<ERowFormat> ParseRowFormat(const std::string& text);
std::string FormatRows(const std::vector<CRow>& rows, ERowFormat format);

// A field for a TSV line: tab, line ends and backslash escaped.
std::string TsvField(const std::string& text);
// A JSON string literal; bytes that are not valid UTF-8 become \u00XX, so the output
// is valid JSON whatever a name holds.
std::string JsonString(const std::string& text);

}  // namespace fh::cli
