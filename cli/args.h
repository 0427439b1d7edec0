// The command line: the verb, its words and the options, wherever they stand.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace nimbrel::cli {

struct Args {
    std::string verb;
    std::vector<std::string> words;  // after the verb
    std::map<std::string, std::vector<std::string>> values;  // options with a value
    std::vector<std::string> flags;  // options without one
    std::vector<std::string> given;  // every option's name, in order

    bool Flag(const std::string& name) const;
    std::optional<std::string> Value(const std::string& name) const;
    const std::vector<std::string>& All(const std::string& name) const;
    // --json or --format json.
    bool Json() const;
};

// Raises a usage error for an unknown option, a missing value or a password
// given as an argument.
Args ParseArgs(int argc, const char* const* argv);

// Word n (from 0) or a usage error naming what was expected.
const std::string& Word(const Args& args, std::size_t n, const std::string& what);
// A whole number in [low, high] or a usage error.
long ParseNumber(const std::string& text, long low, long high, const std::string& what);
// --interval S (1..3600) and --timeout S (1..600), or byDefault.
int IntervalSeconds(const Args& args, int byDefault);
int TimeoutSeconds(const Args& args, int byDefault);
// No words beyond n.
void NoMoreWords(const Args& args, std::size_t n);

}  // namespace nimbrel::cli
