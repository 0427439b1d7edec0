// What a call prints: aligned tables and "key: value" blocks for people, or
// one JSON document {"version": 1, ...} for scripts.
#pragma once

#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

#include "cli/json.h"

namespace nimbrel::cli {

constexpr int kJsonVersion = 1;

struct Table {
    std::vector<std::string> headers;
    std::vector<std::vector<std::string>> rows;
    // Columns padded to their widest cell (counted in characters), two blanks apart.
    void Print(std::ostream& out) const;
};

// "Key:  value" lines with the values aligned.
void PrintPairs(std::ostream& out, const std::vector<std::pair<std::string, std::string>>& pairs);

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
