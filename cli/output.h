// What a call prints: aligned tables and "key: value" blocks for people, or
// one JSON document {"version": 1, ...} for scripts.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

#include "cli/json.h"

namespace nimbrel::cli {

constexpr int kJsonVersion = 1;

// How tables and "key: value" blocks are printed (--format, --no-headers, --human).
struct TableStyle {
    bool tsv = false;      // cells one tab apart; a tab or line end inside a cell becomes a blank
    bool headers = true;   // the header line (and, in tsv, the key column's header)
    bool human = false;    // sizes as 1.5 MiB rather than exact bytes (tables only)
};
void SetTableStyle(const TableStyle& style);
const TableStyle& CurrentTableStyle();

struct Table {
    std::vector<std::string> headers;
    std::vector<std::vector<std::string>> rows;
    // Columns padded to their widest cell (counted in characters), two blanks
    // apart; a cell of several lines continues under its own column.
    void Print(std::ostream& out) const;
};

// "Key:  value" lines with the values aligned; further lines of a value are
// indented to the value column. In tsv: key, tab, value.
void PrintPairs(std::ostream& out, const std::vector<std::pair<std::string, std::string>>& pairs);

// Exact bytes ("1536 bytes"), or with --human "1.5 KiB".
std::string SizeText(ByteCount bytes);
// "1 disc", "2 discs"; many defaults to one + "s".
std::string Counted(long long n, const std::string& one, const std::string& many = "");

class Output {
public:
    explicit Output(bool json, std::string command);

    bool IsJson() const { return json_; }
    // The document's top level (version and command are set already).
    Json& Doc() { return doc_; }
    // Human text, printed only without --json.
    std::ostream& Text();
    // Notes for people (stderr): progress, dialog texts, warnings.
    void Note(const std::string& line);
    // Prints the document (JSON mode) at the end of the call.
    void Finish(std::ostream& out);

private:
    bool json_;
    Json doc_ = Json::Object();
};

}  // namespace nimbrel::cli
