/*
 * Turns rows of cells into clipboard text or CSV: Join walks the rows once and passes each cell
 * through the function it is given, FlatCell for tabs or CsvCell for commas.
 */
#include "common/table_text.h"

namespace nimbrel {

namespace {

std::string FlatCell(const std::string& cell) {
    std::string out = cell;
    for (char& c : out)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return out;
}

// A lone sign is no number, so "-" gets the apostrophe while "-1.5" goes without.
bool IsNumber(const std::string& text) {
    std::size_t i = (text[0] == '-' || text[0] == '+') ? 1 : 0;
    if (i == text.size()) return false;
    for (; i < text.size(); ++i)
        if (!((text[i] >= '0' && text[i] <= '9') || text[i] == '.' || text[i] == ',')) return false;
    return true;
}

std::string CsvCell(const std::string& cell) {
    std::string text = cell;
    const bool formulaLike = !text.empty() && (text[0] == '=' || text[0] == '+' || text[0] == '-' || text[0] == '@');
    // Done before the quoting test, so the apostrophe ends up inside the quotes: =A,B becomes
    // "'=A,B".
    if (formulaLike && !IsNumber(text)) text.insert(text.begin(), '\'');
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

template <typename CellFn>
std::string Join(const TextRows& rows, char separator, const char* lineEnd, CellFn cell) {
    std::string out;
    for (const auto& row : rows) {
        for (std::size_t i = 0; i < row.size(); ++i) {
            if (i > 0) out += separator;
            out += cell(row[i]);
        }
        // Ends the last row too; a list without rows gives an empty text.
        out += lineEnd;
    }
    return out;
}

}  // namespace

std::string TabSeparatedText(const TextRows& rows) { return Join(rows, '\t', "\n", FlatCell); }

std::string CsvText(const TextRows& rows) { return Join(rows, ',', "\r\n", CsvCell); }

}  // namespace nimbrel
