/*
 * Turns the text of a configuration file into a checked Config, or raises an error that names the
 * source. ReadConfigFile loads the file with a size limit and hands it to ParseConfig, which goes
 * through it line by line and remembers the current section. Reader carries the source and line
 * number for the error messages of the helpers that check single values. Defaults and rules that
 * span several settings are applied after the last line, so the order of the sections does not
 * matter. Relative password paths stay as written until the caller runs ResolvePasswordFiles.
 */
#include "exporter/config.h"

#include <cerrno>
#include <charconv>
#include <fstream>
#include <sstream>

#include "common/error.h"
#include "netmgt/server_table.h"

namespace nimbrel::exporter {

namespace {

constexpr int kMaxIntervalSeconds = 86400;
// The file holds names and paths only; anything larger is not ours.
constexpr std::size_t kConfigLimit = 1 << 20;

// Dropping '\r' lets files with Windows line ends read the same. For "  a b " the first and last
// kept positions are 2 and 4, so three characters remain: "a b". Text of blanks alone gives an
// empty string.
std::string Trim(const std::string& s) {
    auto b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return {};
    auto e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// Changes ASCII letters only, whatever the locale; other bytes stay as they are.
std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Holds a reference, so the source string must outlive the reader.
struct Reader {
    const std::string& source;
    int line = 0;

    [[noreturn]] void Fail(const std::string& what) const {
        throw RaisedError(EINVAL, source, "line " + std::to_string(line) + ": " + what, ErrorSpace::System);
    }

    int Number(const std::string& key, const std::string& value, int low, int high) const {
        int n = 0;
        auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
        // The whole value must be used up: "30s" converts to 30 but stops at the 's' and is
        // refused. Empty text and numbers too large for int fail through ec.
        if (ec != std::errc() || end != value.data() + value.size() || n < low || n > high)
            Fail(key + " must be a whole number from " + std::to_string(low) + " to " + std::to_string(high) +
                 ", not '" + value + "'");
        return n;
    }

    bool Boolean(const std::string& key, const std::string& value) const {
        std::string v = Lower(value);
        if (v == "yes" || v == "true" || v == "on" || v == "1") return true;
        if (v == "no" || v == "false" || v == "off" || v == "0") return false;
        // Fail always throws, so no return value is needed after it.
        Fail(key + " must be yes or no, not '" + value + "'");
    }
};

void SetGlobal(Config& c, const Reader& r, const std::string& key, const std::string& value) {
    if (key == "listen") {
        // The split is only a check here; the text is stored as written.
        if (!SplitListen(value)) r.Fail("listen must be HOST:PORT, not '" + value + "'");
        c.listen = value;
    } else if (key == "interval") {
        c.intervalSeconds = r.Number(key, value, 1, kMaxIntervalSeconds);
    } else if (key == "full-every") {
        c.fullEvery = r.Number(key, value, 1, 10000);
    } else if (key == "search") {
        c.search = r.Boolean(key, value);
    } else if (key == "search-interval") {
        c.searchIntervalSeconds = r.Number(key, value, 10, kMaxIntervalSeconds);
    } else if (key == "user") {
        c.user = value;
    } else if (key == "password-file") {
        c.passwordFile = value;
    } else {
        r.Fail("unknown setting '" + key + "' in [exporter]");
    }
}

void SetTarget(Target& t, const Reader& r, const std::string& key, const std::string& value) {
    if (key == "user") {
        t.user = value;
    } else if (key == "password-file") {
        t.passwordFile = value;
    } else if (key == "protocol") {
        std::string v = Lower(value);
        // Two spellings are accepted for each protocol, in any case. Leaving the setting out keeps
        // protocol at 0.
        if (v == "ncp" || v == "netware") t.protocol = kProtocolNcp;
        else if (v == "smb" || v == "microsoft") t.protocol = kProtocolSmb;
        else r.Fail("protocol must be ncp or smb, not '" + value + "'");
    } else {
        r.Fail("unknown setting '" + key + "' in [server " + t.name + "]");
    }
}

}  // namespace

std::optional<ListenAddress> SplitListen(const std::string& listen) {
    // The last colon separates the port, so "[::1]:9417" gives the host "[::1]", brackets
    // included, and port 9417.
    auto colon = listen.rfind(':');
    if (colon == std::string::npos || colon == 0) return std::nullopt;
    ListenAddress a;
    a.host = listen.substr(0, colon);
    std::string port = listen.substr(colon + 1);
    unsigned value = 0;
    auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    // 65535 is the highest port that fits the 16-bit field; 65536 is refused, while 0 is accepted.
    if (ec != std::errc() || end != port.data() + port.size() || value > 65535 || port.empty()) return std::nullopt;
    a.port = static_cast<std::uint16_t>(value);
    return a;
}

Config ParseConfig(const std::string& text, const std::string& source) {
    Config c;
    Reader r{source};
    enum class Section { None, Exporter, Server } section = Section::None;
    std::istringstream in(text);
    std::string raw;
    while (std::getline(in, raw)) {
        // Counted before blank lines and comments are skipped, so the number in a message matches
        // the line in an editor.
        ++r.line;
        std::string line = Trim(raw);
        // A comment mark counts only at the start of a line; "user = a#b" keeps the value "a#b".
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        if (line.front() == '[') {
            // A lone "[" fails here too, so the line has at least two characters when size() - 2
            // is computed below.
            if (line.back() != ']') r.Fail("a section heading ends with ']'");
            std::string head = Trim(line.substr(1, line.size() - 2));
            if (Lower(head) == "exporter") {
                section = Section::Exporter;
            } else if (Lower(head.substr(0, 7)) == "server ") {
                std::string name = Trim(head.substr(7));
                if (name.empty() || name.find_first_of(" \t\\/") != std::string::npos)
                    r.Fail("a server name has no blanks or slashes: '" + name + "'");
                // Names are compared without regard to case, so "Alpha" and "ALPHA" count as the
                // same server.
                for (const auto& t : c.targets)
                    if (Lower(t.name) == Lower(name)) r.Fail("server " + name + " is listed twice");
                // The settings that follow reach this entry through targets.back(), until the next
                // heading.
                c.targets.push_back(Target{name});
                section = Section::Server;
            } else {
                r.Fail("unknown section [" + head + "]");
            }
            continue;
        }
        // Splits at the first '=', so a value may itself contain one.
        auto eq = line.find('=');
        if (eq == std::string::npos) r.Fail("expected KEY = VALUE");
        std::string key = Lower(Trim(line.substr(0, eq)));
        std::string value = Trim(line.substr(eq + 1));
        // Comes before the section is looked at, so a written password is refused anywhere in the
        // file.
        if (key == "password") r.Fail("passwords are not written here: give password-file");
        if (section == Section::Exporter) SetGlobal(c, r, key, value);
        else if (section == Section::Server) SetTarget(c.targets.back(), r, key, value);
        else r.Fail("setting '" + key + "' before any section");
    }
    // Each field falls back on its own: a server with a user but no password-file keeps its user
    // and takes the default file. Doing this after the loop lets [exporter] stand below the
    // servers.
    for (auto& t : c.targets) {
        if (t.user.empty()) t.user = c.user;
        if (t.passwordFile.empty()) t.passwordFile = c.passwordFile;
        if (t.user.empty() || t.passwordFile.empty())
            throw RaisedError(EINVAL, source, "server " + t.name + " has no user or no password-file (nor [exporter] defaults)",
                              ErrorSpace::System);
    }
    if (c.search && (c.user.empty() || c.passwordFile.empty()))
        throw RaisedError(EINVAL, source, "search = yes needs user and password-file in [exporter]", ErrorSpace::System);
    if (c.targets.empty() && !c.search)
        throw RaisedError(EINVAL, source, "no [server NAME] sections and search is off: nothing to watch",
                          ErrorSpace::System);
    return c;
}

// Empty and absolute paths stay unchanged. With base "conf", "pw" becomes "conf/pw"; an empty base
// gives "./pw". Run it once per Config, because a second run would make that "conf/conf/pw".
void ResolvePasswordFiles(Config& config, const std::string& base) {
    auto resolve = [&](std::string& path) {
        if (!path.empty() && path.front() != '/') path = (base.empty() ? "." : base) + "/" + path;
    };
    resolve(config.passwordFile);
    for (Target& t : config.targets) resolve(t.passwordFile);
}

Config ReadConfigFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // errno may still be 0 after a failed open, and ENOENT then stands in so that the error has a
    // code.
    if (!in) throw RaisedError(errno ? errno : ENOENT, path, "cannot be read", ErrorSpace::System);
    std::string text;
    // Asks for one byte more than allowed: a file of 1048576 bytes passes, and one more byte
    // proves it too large without reading the rest.
    text.resize(kConfigLimit + 1);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // Cuts the text to the bytes really read. An empty file gets through here but fails in
    // ParseConfig, which finds nothing to watch.
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() > kConfigLimit) throw RaisedError(EFBIG, path, "is larger than 1 MiB", ErrorSpace::System);
    return ParseConfig(text, path);
}

}  // namespace nimbrel::exporter
