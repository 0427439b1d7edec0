/*
 * Splits the command line into a verb, its words and its options, and gives the commands checked
 * access to them. ParseArgs sorts each argument by the two option tables and throws a usage error
 * at the first one it cannot accept. The Args methods then look up what was stored, while Word and
 * NoMoreWords check the number of words and ParseNumber the numeric values. Whether a verb exists
 * or an option suits it is not checked here.
 */
#include "cli/args.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "cli/cli_error.h"

namespace nimbrel::cli {

namespace {

// An option must stand in exactly one of the two tables: this one makes ParseArgs take a value,
// the other makes it refuse one. A name in neither is an unknown option.
constexpr std::array kValueOptions = {"user",  "password-file", "new-password-file", "answer",  "protocol",
                                      "ip",    "mask",          "router",            "name",    "domain",
                                      "home",  "full-name",     "interval",          "timeout", "format",
                                      "config"};
constexpr std::array kFlagOptions = {"json", "wait",    "search",     "supervisor", "no-supervisor",  "help",
                                     "version", "log",  "yes",        "dry-run",    "no-headers",     "human",
                                     "empty-password",  "saved"};

bool IsValueOption(const std::string& name) {
    // The elements are C strings, but comparing them with a std::string compares the text, not the
    // pointers.
    return std::find(kValueOptions.begin(), kValueOptions.end(), name) != kValueOptions.end();
}
bool IsFlagOption(const std::string& name) {
    return std::find(kFlagOptions.begin(), kFlagOptions.end(), name) != kFlagOptions.end();
}

}  // namespace

bool Args::Flag(const std::string& name) const {
    return std::find(flags.begin(), flags.end(), name) != flags.end();
}

std::optional<std::string> Args::Value(const std::string& name) const {
    auto it = values.find(name);
    if (it == values.end() || it->second.empty()) return std::nullopt;
    // The last one given wins: "--user a --user b" yields "b". All returns both, in order.
    return it->second.back();
}

const std::vector<std::string>& Args::All(const std::string& name) const {
    // Static, so that the returned reference stays valid when the option was not given.
    static const std::vector<std::string> none;
    auto it = values.find(name);
    return it == values.end() ? none : it->second;
}

bool Args::Json() const {
    auto format = Value("format");
    // An exact comparison is enough because ParseArgs has lower-cased the format. --json wins even
    // beside --format tsv.
    return Flag("json") || (format && *format == "json");
}

Args ParseArgs(int argc, const char* const* argv) {
    Args args;
    bool optionsEnd = false;
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // A lone "-" and single-dash arguments such as "-5" are words, with "-h" the one
        // exception. After "--" everything is a word, even "--json".
        if (optionsEnd || a.size() < 2 || a[0] != '-' || (a[1] != '-' && a != "-h")) {
            words.push_back(a);
            continue;
        }
        if (a == "--") {
            optionsEnd = true;
            continue;
        }
        if (a == "-h") a = "--help";
        std::string name = a.substr(2);
        std::optional<std::string> inlineValue;
        // Splits at the first '=', so "--name=a=b" gives the value "a=b". "--name=" gives an empty
        // value and does not take the next argument.
        if (auto eq = name.find('='); eq != std::string::npos) {
            inlineValue = name.substr(eq + 1);
            name.resize(eq);
        }
        // The password never travels on the command line: every process on the
        // machine can read a program's arguments.
        if (name == "password" || name == "new-password")
            throw UsageError("--" + name + " is not accepted: a password on the command line is visible to "
                             "every user of this machine. Use NIMBREL_PASSWORD, --password-file FILE or the "
                             "prompt on a terminal.");
        args.given.push_back(name);
        if (IsFlagOption(name)) {
            if (inlineValue) throw UsageError("--" + name + " takes no value");
            args.flags.push_back(name);
        } else if (IsValueOption(name)) {
            if (!inlineValue) {
                if (i + 1 >= argc) throw UsageError("--" + name + " needs a value");
                // The next argument is taken as it stands, even if it looks like an option:
                // "--user --json" sets user to "--json". The increment keeps the loop from reading
                // it again.
                inlineValue = argv[++i];
            }
            // --format TSV means --format tsv.
            if (name == "format")
                std::transform(inlineValue->begin(), inlineValue->end(), inlineValue->begin(),
                               [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
            args.values[name].push_back(*inlineValue);
        } else {
            throw UsageError("unknown option --" + name + " (see nimbrel --help)");
        }
    }
    // The verb is the first word wherever it stands, so options may come before it. Without words
    // it stays empty.
    if (!words.empty()) {
        args.verb = words.front();
        args.words.assign(words.begin() + 1, words.end());
    }
    return args;
}

const std::string& Word(const Args& args, std::size_t n, const std::string& what) {
    // The returned reference points into args, which must outlive it.
    if (n >= args.words.size()) throw UsageError("missing " + what + " (see nimbrel " + args.verb + " --help)");
    return args.words[n];
}

long ParseNumber(const std::string& text, long low, long high, const std::string& what) {
    // strtol sets errno on overflow but never clears it, so an old error would otherwise make a
    // good number fail.
    errno = 0;
    char* end = nullptr;
    long value = std::strtol(text.c_str(), &end, 10);
    // Empty text needs its own test, as strtol gives 0 for it with end at the terminator. "12x"
    // fails because end stops at the x.
    if (text.empty() || errno != 0 || end == nullptr || *end != '\0' || value < low || value > high)
        throw UsageError(what + " must be a whole number from " + std::to_string(low) + " to " +
                         std::to_string(high) + ", not '" + text + "'");
    return value;
}

int IntervalSeconds(const Args& args, int byDefault) {
    auto v = args.Value("interval");
    // The upper limit of 3600 makes the cast to int lossless. byDefault is returned without a
    // range check.
    return v ? static_cast<int>(ParseNumber(*v, 1, 3600, "--interval")) : byDefault;
}

int TimeoutSeconds(const Args& args, int byDefault) {
    auto v = args.Value("timeout");
    return v ? static_cast<int>(ParseNumber(*v, 1, 600, "--timeout")) : byDefault;
}

void NoMoreWords(const Args& args, std::size_t n) {
    // n is the number of words allowed: with n = 2, words[2] is the first one too many and is
    // named in the error.
    if (args.words.size() > n)
        throw UsageError("unexpected '" + args.words[n] + "' (see nimbrel " + args.verb + " --help)");
}

}  // namespace nimbrel::cli
