/*
 * Refuses a call whose options cannot work, by raising a usage error at the first fault found.
 * Option names are compared with what the verb takes before values and their combinations are
 * tested. Nothing is stored or changed: CheckOptions drops the parsed addresses and normalised
 * names, and code that needs such a value calls the same helpers and uses what they return.
 */
#include "cli/option_check.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <sstream>

#include "cli/cli_error.h"
#include "cli/context.h"
#include "datagram/address_check.h"

namespace nimbrel::cli {

namespace {

// Taken by every verb.
constexpr const char* kCommonOptions = "help version json log format no-headers human config";
// Taken by the verbs that log in to a SERVER.
constexpr const char* kLoginOptions = "user password-file protocol";

// Looks for a whole word in a list separated by blanks, so "form" does not match "format". A null
// list counts as empty.
bool Listed(const char* list, const std::string& name) {
    std::istringstream words(list ? list : "");
    std::string w;
    while (words >> w)
        if (w == name) return true;
    return false;
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Each occurrence of a repeated option is tested. The choices must be written in lower case,
// because the value is lowered before the comparison; the message quotes it as typed.
void OneOf(const Args& args, const std::string& option, std::initializer_list<const char*> choices) {
    for (const auto& value : args.All(option)) {
        const std::string v = Lower(value);
        if (std::none_of(choices.begin(), choices.end(), [&](const char* c) { return v == c; })) {
            std::string list;
            for (const char* c : choices) list += (list.empty() ? "" : "|") + std::string(c);
            throw UsageError("--" + option + " must be one of " + list + ", not '" + value + "'");
        }
    }
}

void CheckConfig(const Args& args) {
    auto file = args.Value("config");
    if (!file) return;
    // The error_code forms report trouble without throwing, and a path that cannot be examined
    // counts as no folder. The file itself need not exist, only its folder: for "my.ini", which
    // has no parent part, that is ".".
    std::error_code ec;
    const std::filesystem::path path(*file);
    if (std::filesystem::is_directory(path, ec)) throw UsageError("--config " + *file + " is a folder, not a file");
    const auto parent = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    if (!std::filesystem::is_directory(parent, ec))
        throw UsageError("--config " + *file + ": the folder " + parent.string() + " does not exist");
}

}  // namespace

datagram::Ipv4Address AddressOption(const std::string& text, const std::string& what) {
    auto a = datagram::ParseIpAddress(text);
    // The all-ones address is what the dotted parser answers for bad text too.
    if (!a || *a == datagram::Ipv4Address{255, 255, 255, 255}) throw UsageError(what + " is not valid: '" + text + "'");
    return *a;
}

std::string NameOption(const std::string& text, std::size_t limit, const std::string& what) {
    std::string v = text;
    std::transform(v.begin(), v.end(), v.begin(), [](unsigned char c) { return std::toupper(c); });
    while (!v.empty() && v.back() == ' ') v.pop_back();
    while (!v.empty() && v.front() == ' ') v.erase(v.begin());
    // Length is measured after trimming and in bytes: 16 plain letters with a blank on either side
    // pass a limit of 16. Blanks alone leave nothing and are refused.
    if (v.empty()) throw UsageError(what + " must be defined.");
    if (v.size() > limit) throw UsageError(what + " cannot be longer than " + std::to_string(limit) + " characters.");
    return v;
}

void CheckHomeOption(const std::string& text) {
    const std::size_t colon = text.find(':');
    // A colon at the start leaves the volume without a name.
    if (colon == std::string::npos || colon == 0)
        throw UsageError("--home must name a volume, such as SYS:\\HOME\\NAME, not '" + text + "'");
    std::string element;
    std::istringstream rest(text.substr(colon + 1));
    // Either separator: the path ends up under a share on this machine too.
    for (std::string part; std::getline(rest, part, '\\');) {
        // Each part between backslashes is split again at slashes: "HOME\A/../B" gives "HOME" and
        // "A/../B", and the second yields "..", which is refused. Only whole elements count, so
        // "A..B" passes.
        std::istringstream inner(part);
        while (std::getline(inner, element, '/'))
            if (element == "." || element == "..")
                throw UsageError("--home may not contain '" + element + "': '" + text +
                                 "' would leave the volume's folders");
    }
}

void CheckOptions(const Args& args, const Verb& verb) {
    for (const auto& name : args.given)
        if (!Listed(kCommonOptions, name) && !Listed(verb.options, name) && !(verb.login && Listed(kLoginOptions, name)))
            throw UsageError("--" + name + " is not an option of nimbrel " + verb.name + " (see nimbrel " + verb.name +
                             " --help)");
    OneOf(args, "format", {"table", "tsv", "json"});
    // --json with --format json is accepted, as both ask for the same thing.
    if (args.Flag("json") && args.Value("format") && Lower(*args.Value("format")) != "json")
        throw UsageError("--json and --format " + *args.Value("format") + " contradict each other");
    OneOf(args, "answer", {"ok", "cancel", "retry", "o", "c", "r"});
    OneOf(args, "protocol", {"ncp", "smb", "netware", "microsoft"});
    IntervalSeconds(args, 0);
    TimeoutSeconds(args, 0);
    if (args.Flag("supervisor") && args.Flag("no-supervisor"))
        throw UsageError("--supervisor and --no-supervisor cannot both be given");
    if (auto v = args.Value("ip")) AddressOption(*v, "IP address");
    if (auto v = args.Value("mask")) {
        // What can be told from the mask alone is told before the server is looked for.
        const auto mask = AddressOption(*v, "IP mask");
        const auto prefix = datagram::MaskPrefixLength(mask);
        const auto fault = !prefix ? datagram::AddressFault::kMaskNotContiguous
                                   : *prefix == 0 ? datagram::AddressFault::kMaskEmpty : datagram::AddressFault::kNone;
        if (fault != datagram::AddressFault::kNone)
            throw UsageError(datagram::AddressFaultText(fault, {}, mask));
        // The pair is compared only when both are given; --ip alone is tested just for its form,
        // above.
        if (auto ip = args.Value("ip")) {
            const auto address = AddressOption(*ip, "IP address");
            if (auto f = datagram::CheckIpSettings(address, mask); f != datagram::AddressFault::kNone)
                throw UsageError(datagram::AddressFaultText(f, address, mask));
        }
    }
    if (auto v = args.Value("router")) AddressOption(*v, "Router IP address");
    constexpr std::size_t kNameField = 16;
    if (auto v = args.Value("name")) NameOption(*v, kNameField, "Server name");
    if (auto v = args.Value("domain")) NameOption(*v, kNameField, "Domain name");
    if (auto v = args.Value("home")) CheckHomeOption(*v);
    CheckConfig(args);
}

}  // namespace nimbrel::cli
