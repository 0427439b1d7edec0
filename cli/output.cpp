/*
 * Lays out tables, key and value blocks and sizes for people or as tab-separated text, and holds
 * the JSON document of a call. The layout functions share one process-wide style, so it has to be
 * set before the first print. An Output either passes text straight to stdout or discards it and
 * prints its document in Finish, so the same calling code serves both modes.
 */
#include "cli/output.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <fstream>
#include <iostream>
#include <sstream>

#include "common/codepage.h"

namespace nimbrel::cli {

namespace {

// Width is counted in characters, not bytes, so accented letters keep the columns aligned. Longer
// text is written whole.
void Pad(std::ostream& out, const std::string& text, std::size_t width) {
    out << text;
    for (std::size_t n = Utf8Length(text); n < width; ++n) out << ' ';
}

TableStyle& Style() {
    static TableStyle style;
    return style;
}

// Returns at least one line, which PrintPairs relies on for lines[0]: "" gives one empty line, and
// "a\n" gives "a" and an empty one.
std::vector<std::string> Lines(const std::string& cell) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (std::size_t at; (at = cell.find('\n', from)) != std::string::npos; from = at + 1)
        lines.push_back(cell.substr(from, at - from));
    lines.push_back(cell.substr(from));
    return lines;
}

std::string TsvCell(const std::string& cell) {
    std::string out;
    // Backslashes stay as they are (volume paths are full of them); a tab
    // or line end inside a cell would split it, so it becomes a blank.
    for (char c : cell) {
        // Dropped, so that "\r\n" becomes one blank and not two.
        if (c == '\r') continue;
        out += (c == '\t' || c == '\n') ? ' ' : c;
    }
    return out;
}

// Missing cells are written empty and extra ones left out, so the lines of a table have the same
// number of tabs.
void TsvLine(std::ostream& out, const std::vector<std::string>& cells, std::size_t columns) {
    for (std::size_t c = 0; c < columns; ++c) out << (c ? "\t" : "") << TsvCell(c < cells.size() ? cells[c] : "");
    out << '\n';
}

}  // namespace

void SetTableStyle(const TableStyle& style) { Style() = style; }
const TableStyle& CurrentTableStyle() { return Style(); }

void Table::Print(std::ostream& out) const {
    if (Style().tsv) {
        if (Style().headers) TsvLine(out, headers, headers.size());
        for (const auto& row : rows) TsvLine(out, row, headers.size());
        return;
    }
    std::vector<std::size_t> widths(headers.size(), 0);
    for (std::size_t c = 0; c < headers.size(); ++c) widths[c] = Utf8Length(headers[c]);
    for (const auto& row : rows)
        for (std::size_t c = 0; c < row.size() && c < widths.size(); ++c)
            for (const auto& l : Lines(row[c])) widths[c] = std::max(widths[c], Utf8Length(l));
    // Prints one row over as many lines as its tallest cell. With widths 3 and 1, the cells "A"
    // and "x\ny" give "A", four blanks and "x", then five blanks and "y".
    auto line = [&](const std::vector<std::string>& cells) {
        std::vector<std::vector<std::string>> split;
        std::size_t height = 1;
        for (std::size_t c = 0; c < widths.size(); ++c) {
            split.push_back(Lines(c < cells.size() ? cells[c] : ""));
            height = std::max(height, split.back().size());
        }
        for (std::size_t l = 0; l < height; ++l) {
            std::ostringstream text;
            for (std::size_t c = 0; c < widths.size(); ++c) {
                const std::string cell = l < split[c].size() ? split[c][l] : "";
                if (c + 1 == widths.size()) {
                    text << cell;
                } else {
                    Pad(text, cell, widths[c]);
                    text << "  ";
                }
            }
            // No blanks after the last cell that has something on this line.
            std::string line = text.str();
            // On a line of blanks alone the search gives npos, and npos + 1 wraps to 0, so the
            // whole line is erased.
            line.erase(line.find_last_not_of(' ') + 1);
            out << line << '\n';
        }
    };
    if (Style().headers) line(headers);
    for (const auto& row : rows) line(row);
}

void PrintPairs(std::ostream& out, const std::vector<std::pair<std::string, std::string>>& pairs) {
    if (Style().tsv) {
        for (const auto& [k, v] : pairs) TsvLine(out, {k, v}, 2);
        return;
    }
    std::size_t width = 0;
    // The colon is part of the width: keys "Name" and "Volumes" give 8, and with the two blanks
    // values start after 10 characters.
    for (const auto& [k, v] : pairs) width = std::max(width, Utf8Length(k) + 1);
    for (const auto& [k, v] : pairs) {
        auto lines = Lines(v);
        Pad(out, k + ":", width);
        out << "  " << lines[0] << '\n';
        for (std::size_t l = 1; l < lines.size(); ++l) out << std::string(width + 2, ' ') << lines[l] << '\n';
    }
}

std::string SizeText(ByteCount bytes) {
    // Under 1 KiB the exact count is already short; it keeps its word.
    if (!Style().human || bytes < 1024) return ByteDigits(bytes) + (bytes == 1 ? " byte" : " bytes");
    return HumanBytes(bytes);
}

std::string Counted(long long n, const std::string& one, const std::string& many) {
    return std::to_string(n) + " " + (n == 1 ? one : many.empty() ? one + "s" : many);
}

Output::Output(bool json, std::string command) : json_(json) {
    doc_.Set("version", kJsonVersion);
    doc_.Set("command", std::move(command));
}

std::ostream& Output::Text() {
    static std::ofstream discard;
    if (json_) return discard;  // never opened: writes go nowhere
    return std::cout;
}

void Output::Note(const std::string& line) { std::cerr << line << '\n'; }

// Table text has gone to stdout already, so only JSON mode has something to write. Later changes
// to the document are not printed.
void Output::Finish(std::ostream& out) {
    if (json_) out << doc_.Dump();
    out.flush();
}

}  // namespace nimbrel::cli
