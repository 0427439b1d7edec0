/*
 * Chooses the network client the program works with and supplies helpers that clients share.
 * Network() returns an installed client if there is one; otherwise it reads the configuration on
 * first use, checks it and builds the client named there. A configuration that cannot work yields
 * a client whose operations fail and whose last error tells the reason, so callers need no
 * separate path for it. Environment variables take precedence over the settings file.
 */
#include "platform/network_client.h"

#include <pwd.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <memory>
#include <sstream>

#include "common/settings.h"
#include "common/trace.h"
#include "platform/nwcalls_proto.h"

namespace nimbrel::platform {

namespace {

constexpr const char* kSection = "Network";

std::string FromEnvOrSetting(const char* variable, const char* key) {
    // A variable that is set but empty counts as not set, so the settings file is still asked.
    if (const char* v = std::getenv(variable); v && *v) return v;
    return ReadSettingText(kSection, key, "", GetProgramIdentity().settingsFile);
}

// Not owned: whoever installs a client keeps it alive until it is replaced or removed. It takes
// precedence over the configured one.
NetworkClient* installed = nullptr;
// Owned here and built by the first Network() call that finds no installed client.
std::unique_ptr<NetworkClient> configured;

// Stands in when the configuration is unusable. Connection calls and OpenEnum answer with the
// extended error, which sends the caller to GetLastError for the text. No enumeration is ever
// opened, so any handle passed in is invalid.
class UnavailableClient : public NetworkClient {
public:
    explicit UnavailableClient(std::string problem) : problem_(std::move(problem)) {}
    std::uint32_t AddConnection(const std::string&, const std::string&, const std::string&) override {
        return kNetExtendedError;
    }
    std::uint32_t CancelConnection(const std::string&, bool, bool) override { return kNetExtendedError; }
    std::uint32_t GetConnection(const std::string&, std::size_t, std::string&, std::size_t&) override {
        return kNetExtendedError;
    }
    std::uint32_t GetUser(const std::string&, std::size_t, std::string&) override { return kNetExtendedError; }
    std::uint32_t OpenEnum(std::uint32_t, std::uint32_t, std::uint32_t, const NetResource*, EnumHandle&) override {
        return kNetExtendedError;
    }
    std::uint32_t EnumResource(EnumHandle, std::int32_t, std::size_t, std::vector<NetResource>&) override {
        return kNetInvalidHandle;
    }
    std::uint32_t CloseEnum(EnumHandle) override { return kNetInvalidHandle; }
    std::uint32_t GetLastError(std::uint32_t& code, std::string& description, std::string& provider) override {
        code = kNetNoNetwork;
        description = problem_;
        provider = "Nimbrel";
        return kNetOk;
    }

private:
    std::string problem_;
};

std::size_t Footprint(const NetResource& r) {
    // The fixed record, the four texts and one more byte for each text. With a 32-byte record and
    // texts of 2, 6, 0 and 10 bytes this makes 54.
    return kNetResourceRecordSize + r.localName.size() + r.remoteName.size() + r.comment.size() + r.provider.size() + 4;
}

// A whole number within [low, high], else `fallback`.
int NumberOr(const std::string& text, int low, int high, int fallback) {
    if (text.empty()) return fallback;
    char* end = nullptr;
    long n = std::strtol(text.c_str(), &end, 10);
    // Text after the digits spoils the number, so "445x" gives the fallback. A value too large for
    // long is clamped by strtol and then fails the range test.
    return end && *end == '\0' && n >= low && n <= high ? static_cast<int>(n) : fallback;
}

std::string UpperText(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

// Reads NAME=HOST pairs separated by commas. "srv1 = host:1445, other" gives one entry, SRV1 with
// host:1445, because an item without an equals sign is skipped. Names are stored in capitals, so
// srv1 and SRV1 are the same server and the later one wins.
std::map<std::string, std::string> ParseSmbServers(const std::string& text) {
    std::map<std::string, std::string> servers;
    std::stringstream list(text);
    std::string item;
    while (std::getline(list, item, ',')) {
        auto equals = item.find('=');
        if (equals == std::string::npos) continue;
        auto trim = [](std::string s) {
            // For a text of blanks the search gives npos and everything is erased; on the next
            // line npos + 1 wraps to 0, which is harmless on the empty text.
            s.erase(0, s.find_first_not_of(" \t"));
            s.erase(s.find_last_not_of(" \t") + 1);
            return s;
        };
        std::string name = UpperText(trim(item.substr(0, equals))), where = trim(item.substr(equals + 1));
        if (!name.empty() && !where.empty()) servers[name] = where;
    }
    return servers;
}

NetworkConfiguration ReadNetworkConfiguration() {
    NetworkConfiguration c;
    c.client = FromEnvOrSetting("NIMBREL_NETWORK_CLIENT", "Client");
    c.providerSocket = FromEnvOrSetting(nwproto::kSocketEnvironment, "ProviderSocket");
    c.sharesRoot = FromEnvOrSetting("NIMBREL_SHARES_ROOT", "SharesRoot");
    std::string timeout = FromEnvOrSetting("NIMBREL_PROVIDER_TIMEOUT_MS", "ProviderTimeout");
    if (!timeout.empty()) {
        char* end = nullptr;
        long ms = std::strtol(timeout.c_str(), &end, 10);
        // From 1 ms to 600000 ms, ten minutes; anything else leaves the default of the structure
        // in place.
        if (end && *end == '\0' && ms > 0 && ms <= 600000) c.providerTimeoutMs = static_cast<int>(ms);
    }
    c.smbServers = ParseSmbServers(FromEnvOrSetting("NIMBREL_SMB_SERVERS", "SmbServers"));
    c.smbPort = NumberOr(FromEnvOrSetting("NIMBREL_SMB_PORT", "SmbPort"), 1, 65535, 445);
    c.smbTimeoutMs = NumberOr(FromEnvOrSetting("NIMBREL_SMB_TIMEOUT_MS", "SmbTimeout"), 100, 600000, 5000);
    const std::string protocols = UpperText(FromEnvOrSetting("NIMBREL_SMB_PROTOCOLS", "SmbProtocols"));
    // "SMB2-SMB3" sets both ends of the range. A single name sets only the lower end and leaves
    // the upper one at its default.
    if (auto dash = protocols.find('-'); dash != std::string::npos) {
        c.smbProtocolMin = protocols.substr(0, dash);
        c.smbProtocolMax = protocols.substr(dash + 1);
    } else {
        c.smbProtocolMin = protocols;
    }
    if (std::string domain = FromEnvOrSetting("NIMBREL_SMB_DOMAIN", "SmbDomain"); !domain.empty()) c.smbDomain = domain;
    // A provider socket alone is enough to say which network is meant.
    if (c.client.empty() && !c.providerSocket.empty()) c.client = "sim";
    // Must follow the line above, which may have just chosen "sim"; after this a "sim" client has
    // a socket path to try.
    if (c.client == "sim" && c.providerSocket.empty()) c.providerSocket = nwproto::DefaultSocketPath();
    return c;
}

// Gives the first problem found, together with advice on how to set things right, or an empty text
// when a client can be built.
std::string NetworkConfigurationProblem(const NetworkConfiguration& c) {
    const std::string how = "set Client=sim (with ProviderSocket=<path>), Client=mounts (with SharesRoot=<folder>) "
                            "or Client=smb (with SmbServers=NAME=HOST[:PORT],...) in section [Network] of " + GetProgramIdentity().settingsFile +
                            ", or the environment variables NIMBREL_NETWORK_CLIENT, NIMBREL_PROVIDER_SOCKET and "
                            "NIMBREL_SHARES_ROOT.";
    if (c.client.empty()) return "No network is configured: " + how;
    if (c.client != "sim" && c.client != "mounts" && c.client != "smb")
        return "Unknown network client '" + c.client + "': " + how;
    if (c.client == "mounts" && c.sharesRoot.empty())
        return "The network client 'mounts' has no shares root: " + how;
    return {};
}

NetworkClient& Network() {
    if (installed) return *installed;
    // Built once and kept, so later changes to the settings or the environment have no effect
    // until SetNetworkClient(nullptr) drops it. A faulty configuration is therefore logged once,
    // not at every call.
    if (!configured) {
        NetworkConfiguration c = ReadNetworkConfiguration();
        std::string problem = NetworkConfigurationProblem(c);
        if (!problem.empty()) {
            LogError(std::nullopt, problem);
            configured = MakeUnavailableNetworkClient(problem);
        } else if (c.client == "sim") {
            configured = MakeSimNetworkClient(c);
        } else if (c.client == "smb") {
            configured = MakeSmbNetworkClient(c);
        } else {
            // Only "mounts" can reach this branch, since the check above has turned down every
            // other name.
            configured = MakeMountsNetworkClient(c);
        }
    }
    return *configured;
}

std::string LocalAccountName() {
    struct passwd pw, *found = nullptr;
    char buffer[4096];
    // The call can succeed without finding an entry, so found is tested as well. pw_name points
    // into the local buffer and is copied into the returned string before that buffer goes away.
    if (::getpwuid_r(::getuid(), &pw, buffer, sizeof buffer, &found) == 0 && found) return pw.pw_name;
    return std::to_string(::getuid());
}

// Does not build a client: before the first Network() call, and with none installed, the answer is
// null.
ShareFiles* NetworkShareFiles() {
    if (installed) return installed->Files();
    return configured ? configured->Files() : nullptr;
}

void SetNetworkClient(NetworkClient* client) {
    installed = client;
    // Removing the client also drops the configured one, so the next Network() call reads the
    // configuration again. References obtained earlier to the configured client are no longer
    // valid then.
    if (!client) configured.reset();
}

std::unique_ptr<NetworkClient> MakeUnavailableNetworkClient(const std::string& problem) {
    return std::make_unique<UnavailableClient>(problem);
}

// Hands out the next part of a finished list and moves next past what was delivered, so the caller
// must keep next between calls. With a buffer of 100 and footprints of 54, 40 and 30, the first
// call gives two entries (94 bytes) and the second call the third.
std::uint32_t TakeResources(const std::vector<NetResource>& all, std::size_t& next, std::int32_t count,
                            std::size_t bufferSize, std::vector<NetResource>& entries) {
    entries.clear();
    if (next >= all.size()) return kNetNoMoreItems;
    std::size_t used = 0;
    // A negative count means no limit. It is tested first, because the cast would turn it into a
    // huge unsigned number.
    while (next < all.size() && (count < 0 || entries.size() < static_cast<std::size_t>(count))) {
        std::size_t size = Footprint(all[next]);
        if (used + size > bufferSize) break;
        used += size;
        entries.push_back(all[next++]);
    }
    // Nothing was taken although entries remain, as when the next one is larger than the whole
    // buffer. next has not moved, so the same call would give the same answer; a caller must stop
    // or offer more room.
    return entries.empty() ? kNetMoreData : kNetOk;
}

}  // namespace nimbrel::platform
