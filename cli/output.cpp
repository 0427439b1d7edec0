#include "cli/output.h"

#include <algorithm>
#include <fstream>
#include <iostream>

#include "common/codepage.h"

namespace nimbrel::cli {

namespace {

void Pad(std::ostream& out, const std::string& text, std::size_t width) {
    out << text;
    for (std::size_t n = Utf8Length(text); n < width; ++n) out << ' ';
}

}  // namespace

void Table::Print(std::ostream& out) const {
    std::vector<std::size_t> widths(headers.size(), 0);
    for (std::size_t c = 0; c < headers.size(); ++c) widths[c] = Utf8Length(headers[c]);
    for (const auto& row : rows)
        for (std::size_t c = 0; c < row.size() && c < widths.size(); ++c)
            widths[c] = std::max(widths[c], Utf8Length(row[c]));
    auto line = [&](const std::vector<std::string>& cells) {
        std::string text;
        for (std::size_t c = 0; c < widths.size(); ++c) {
            std::string cell = c < cells.size() ? cells[c] : "";
            if (c + 1 == widths.size()) {
                out << cell;
            } else {
                Pad(out, cell, widths[c]);
                out << "  ";
            }
        }
        out << '\n';
    };
    line(headers);
    for (const auto& row : rows) line(row);
}

void PrintPairs(std::ostream& out, const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::size_t width = 0;
    for (const auto& [k, v] : pairs) width = std::max(width, Utf8Length(k) + 1);
    for (const auto& [k, v] : pairs) {
        Pad(out, k + ":", width);
        out << "  " << v << '\n';
    }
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

void Output::Finish(std::ostream& out) {
    if (json_) out << doc_.Dump();
    out.flush();
}

}  // namespace nimbrel::cli
