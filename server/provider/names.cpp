/*
 * Compares, matches and parses the names by which servers and shares are reached. NamesEqual is
 * the common test: FindTarget uses it to pick a server together with a network, and FindServer to
 * pick a server by whichever name fits. ParseRemoteName only splits text; its callers look the
 * server part up afterwards. Nothing here keeps state.
 */
#include "server/provider/names.h"

#include <algorithm>
#include <cctype>

namespace nimbrel::sim {

bool NamesEqual(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // toupper is undefined for negative values, so code-page bytes above 127 must pass
               // through unsigned char first.
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

std::string NameUpper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

bool WildcardMatch(const std::string& pattern, const std::string& name) {
    // Iterative match with one backtrack point: enough for '*' and '?'.
    std::size_t p = 0, n = 0, star = std::string::npos, mark = 0;
    auto same = [](char a, char b) {
        return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
    };
    // On a mismatch the last '*' takes one more character. "*AB" against "AAB": the star is tried
    // empty, 'B' fails on the second 'A', then p returns to 1 and n to 1, and "AB" fits.
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || (pattern[p] != '*' && same(pattern[p], name[n])))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = n;
        } else if (star != std::string::npos) {
            p = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

std::string MicrosoftNameOf(const ServerEngine& e) {
    std::string n = e.MicrosoftName();
    return n.empty() ? e.Name() : n;
}

std::string NetWareNameOf(const ServerEngine& e) {
    std::string n = e.NetWareName();
    return n.empty() ? e.Name() : n;
}

std::vector<std::string> AllNamesOf(const ServerEngine& e) {
    std::vector<std::string> names;
    // Both network names fall back to Name(), so the same text can come up three times; it is kept
    // once.
    for (const std::string& n : {e.Name(), MicrosoftNameOf(e), NetWareNameOf(e)}) {
        bool known = std::any_of(names.begin(), names.end(), [&](const std::string& m) { return NamesEqual(m, n); });
        if (!n.empty() && !known) names.push_back(n);
    }
    return names;
}

ServerEngine* FindServer(const std::vector<ServerEngine*>& servers, const std::string& name) {
    for (ServerEngine* e : servers)
        for (const auto& n : AllNamesOf(*e))
            if (NamesEqual(n, name)) return e;
    return nullptr;
}

std::optional<Target> FindTarget(const std::vector<ServerEngine*>& servers, const std::string& name) {
    if (name.empty()) return std::nullopt;
    // The Microsoft pass covers the whole list before the NetWare pass starts, so a name used on
    // both networks resolves to Microsoft.
    for (ServerEngine* e : servers)
        if (e->ServesMicrosoft() && NamesEqual(name, MicrosoftNameOf(*e))) return Target{e, kSessionMicrosoft};
    for (ServerEngine* e : servers)
        if (e->ServesNetWare() && NamesEqual(name, NetWareNameOf(*e))) return Target{e, kSessionNetWare};
    return std::nullopt;
}

std::optional<RemoteName> ParseRemoteName(const std::string& remote) {
    std::string rest = remote;
    if (rest.rfind("\\\\", 0) == 0) rest = rest.substr(2);
    if (rest.empty()) return std::nullopt;
    RemoteName out;
    auto slash = rest.find('\\');
    out.server = rest.substr(0, slash);
    if (slash != std::string::npos) {
        out.share = rest.substr(slash + 1);
        // Refuses a trailing backslash as in "SERVER\" and a deeper path as in "\\SERVER\SYS\DIR".
        if (out.share.empty() || out.share.find('\\') != std::string::npos) return std::nullopt;
    } else if (remote.rfind("\\\\", 0) != 0) {
        return std::nullopt;  // a bare word is no remote name
    }
    if (out.server.empty()) return std::nullopt;
    return out;
}

}  // namespace nimbrel::sim
