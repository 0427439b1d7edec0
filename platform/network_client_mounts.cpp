// The network client for shares that are already mounted under the shares
// root (<root>/SERVER/SHARE, e.g. by mount.cifs): connecting only checks
// that the share is there; the mount itself holds the credentials. There is
// nothing to enumerate.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <optional>

#include "platform/network_client.h"
#include "platform/unc_path.h"

namespace nimbrel::platform {

namespace {

namespace fs = std::filesystem;

// Server and share names are compared in upper case. The cast is needed because toupper is
// undefined for negative values other than EOF, and a plain char above 127 can be negative.
std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

struct Remote {
    std::string server;
    std::string share;  // empty: the whole server
};

// "\\SERVER\SHARE", "\\SERVER" or "SERVER\SHARE".
std::optional<Remote> Parse(const std::string& remote) {
    // Whether the two backslashes were there is remembered before they are cut off, because the
    // last check below depends on it.
    bool unc = remote.rfind("\\\\", 0) == 0;
    std::string rest = unc ? remote.substr(2) : remote;
    Remote r;
    auto slash = rest.find('\\');
    r.server = rest.substr(0, slash);
    if (slash != std::string::npos) r.share = rest.substr(slash + 1);
    // Both names are used as folder names under the root, so dot names and slashes are refused:
    // they would lead to another folder level. A deeper path is refused too: "\\SRV\A\B" leaves
    // "A\B" as the share, which still holds a backslash.
    if (r.server.empty() || r.server == "." || r.server == ".." || r.share.find('\\') != std::string::npos ||
        r.share == "." || r.share == ".." || r.server.find('/') != std::string::npos ||
        r.share.find('/') != std::string::npos)
        return std::nullopt;
    // Without the backslashes a share must follow: "\\SRV" stands for the whole server, plain
    // "SRV" is no remote name.
    if (!unc && r.share.empty()) return std::nullopt;
    return r;
}

// The entry of `folder` named `name` in any letter case.
std::optional<fs::path> Child(const fs::path& folder, const std::string& name) {
    // With an error_code, a folder that is missing or cannot be opened does not throw here: the
    // test is false, the iterator starts at its end and the answer is nullopt.
    std::error_code ec;
    // The exact spelling goes first. It saves the scan, and it decides which folder is taken when
    // two differ only in letter case.
    if (fs::is_directory(folder / name, ec)) return folder / name;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        if (Upper(entry.path().filename().string()) == Upper(name) && entry.is_directory(ec)) return entry.path();
    }
    return std::nullopt;
}

class MountsClient : public NetworkClient {
public:
    explicit MountsClient(const NetworkConfiguration& c) : root_(c.sharesRoot) {}

    std::uint32_t AddConnection(const std::string& remote, const std::string& user, const std::string&) override {
        auto r = Parse(remote);
        if (!r || r->share.empty()) return kNetBadNetName;
        // The folder as spelled on disk is carried into the share lookup, so "\\srv\data" finds
        // SRV/Data below the root.
        auto server = Child(root_, r->server);
        if (!server) return kNetBadNetName;
        // IPC$ is no folder: the server being there is all it needs.
        if (Upper(r->share) != "IPC$" && !Child(*server, r->share)) return kNetBadNetName;
        // The user is only noted for GetUser, not checked against the mount. Connecting to the
        // same share again replaces the noted user and still answers 0.
        connected_[Key(*r)] = user.empty() ? LocalAccountName() : user;
        return kNetOk;
    }

    std::uint32_t CancelConnection(const std::string& remote, bool, bool) override {
        auto r = Parse(remote);
        if (!r) return kNetNotConnected;
        if (!r->share.empty()) return connected_.erase(Key(*r)) ? kNetOk : kNetNotConnected;
        // The backslash ends the prefix: cancelling "\\SRV" drops SRV\A and SRV\B but leaves
        // SRV2\A alone.
        std::size_t n = std::erase_if(connected_, [&](const auto& c) { return c.first.rfind(Upper(r->server) + "\\", 0) == 0; });
        return n ? kNetOk : kNetNotConnected;
    }

    std::uint32_t GetConnection(const std::string& local, std::size_t capacity, std::string& remote,
                                std::size_t& needed) override {
        if (local.empty()) return kNetBadDevice;
        std::string path = local;
        // A drive letter is replaced by the folder it is mounted on; any other local name is taken
        // as a path itself.
        if (local.size() == 2 && local[1] == ':') path = DriveMountPoint(local[0]);
        if (path.empty()) return kNetNotConnected;
        // The comparison is on the text of the paths alone. With the root /mnt/shares, the path
        // /mnt/shares/SRV/DATA/x becomes SRV/DATA/x, and its first two parts give "\\SRV\DATA".
        fs::path rel = fs::path(path).lexically_normal().lexically_relative(fs::path(root_).lexically_normal());
        auto it = rel.begin();
        // A first part of ".." means the path lies outside the root, "." means it is the root
        // itself; neither names a share.
        if (rel.empty() || it == rel.end() || *it == ".." || *it == ".") return kNetNotConnected;
        std::string server = (it++)->string();
        if (it == rel.end() || it->empty()) return kNetNotConnected;
        std::string text = "\\\\" + server + "\\" + it->string();
        // The terminating zero counts: "\\SRV\DATA" has 10 characters and needs a capacity of 11.
        if (text.size() + 1 > capacity) {
            needed = text.size() + 1;
            return kNetMoreData;
        }
        remote = text;
        return kNetOk;
    }

    std::uint32_t GetUser(const std::string& name, std::size_t capacity, std::string& user) override {
        std::string found;
        if (name.empty()) {
            found = LocalAccountName();
        } else {
            auto r = Parse(name.rfind("\\\\", 0) == 0 ? name : "\\\\" + name);
            if (!r) return kNetNotConnected;
            // Any share of the server will do. With several users noted, the last one in key order
            // is the answer.
            for (const auto& [key, who] : connected_)
                if (key.rfind(Upper(r->server) + "\\", 0) == 0) found = who;
            if (found.empty()) return kNetNotConnected;
        }
        if (found.size() + 1 > capacity) return kNetMoreData;
        user = found;
        return kNetOk;
    }

    std::uint32_t OpenEnum(std::uint32_t, std::uint32_t, std::uint32_t, const NetResource*, EnumHandle& handle) override {
        handle = ++lastHandle_;
        return kNetOk;
    }
    std::uint32_t EnumResource(EnumHandle, std::int32_t, std::size_t, std::vector<NetResource>& entries) override {
        entries.clear();
        return kNetNoMoreItems;
    }
    std::uint32_t CloseEnum(EnumHandle) override { return kNetOk; }
    std::uint32_t GetLastError(std::uint32_t&, std::string&, std::string&) override { return kNetNotConnected; }

private:
    // Both parts are in upper case, so a share connected in one spelling can be cancelled in
    // another.
    static std::string Key(const Remote& r) { return Upper(r.server) + "\\" + Upper(r.share); }

    fs::path root_;
    std::map<std::string, std::string> connected_;
    EnumHandle lastHandle_ = 0;
};

}  // namespace

std::unique_ptr<NetworkClient> MakeMountsNetworkClient(const NetworkConfiguration& configuration) {
    return std::make_unique<MountsClient>(configuration);
}

}  // namespace nimbrel::platform
