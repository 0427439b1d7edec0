// Rows of a list as text for the clipboard (tab-separated) and for files
// (CSV, RFC 4180 quoting). The first row is the header.
#pragma once

#include <string>
#include <vector>

namespace nimbrel {

using TextRows = std::vector<std::vector<std::string>>;

// Cells joined by tabs, rows by "\n"; a tab or line break inside a cell
// becomes a blank, so the text always pastes back into the same columns.
std::string TabSeparatedText(const TextRows& rows);

// Cells joined by commas, rows by "\r\n"; a cell holding a comma, a quote or a
// line break is quoted, quotes doubled. A cell starting with = + - @ gets a
// leading apostrophe (numbers excepted) so a spreadsheet shows it instead of
// evaluating it.
std::string CsvText(const TextRows& rows);

}  // namespace nimbrel
