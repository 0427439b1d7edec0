// The network client over SMB (libsmbclient): a session per server and user,
// the shares connected on it, and the files the programs open on them. A
// second user on a server that already has a session is refused (1219), as
// the workstation's own client does.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/network_client.h"
#include "platform/share_files.h"
#include "platform/smb_errors.h"
#include "platform/smb_finder.h"
#include "platform/smb_session.h"

namespace nimbrel::platform {

namespace {

// Stands as the provider in the enumerated records and extended errors, and is also the remote
// name of the topmost enumeration record.
constexpr const char* kProviderName = "Microsoft Windows Network";

// Map keys for servers and shares are built with this, so lookups do not depend on letter case.
std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

struct UncName {
    std::string server;
    std::string share;  // empty: the whole server
    std::string path;   // inside the share, for files
};

// "\\SERVER", "\\SERVER\SHARE" or "\\SERVER\SHARE\path"; NetWare names are not ours.
std::optional<UncName> ParseUnc(const std::string& text) {
    if (text.rfind("\\\\", 0) != 0) return std::nullopt;
    const std::string rest = text.substr(2);
    UncName u;
    auto first = rest.find('\\');
    u.server = rest.substr(0, first);
    if (first != std::string::npos) {
        auto second = rest.find('\\', first + 1);
        // The share ends at the next backslash or at the end of the text: "\\SRV\DATA\dir\a.txt"
        // gives SRV, DATA and dir\a.txt, while "\\SRV\DATA" leaves the path empty.
        u.share = rest.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
        if (second != std::string::npos) u.path = rest.substr(second + 1);
    }
    if (u.server.empty() || u.server.find('/') != std::string::npos || u.share == "." || u.share == "..") return std::nullopt;
    // Two dots anywhere in the share or the path are refused, so a name like a..b is turned down
    // along with a real step upwards.
    for (const auto& part : {u.share, u.path})
        if (part.find("..") != std::string::npos) return std::nullopt;
    return u;
}

// One object serves both interfaces, so files opened by path use the sessions that AddConnection
// made. A server has an entry in sessions_ exactly as long as at least one of its shares is in
// connections_.
class SmbClient : public NetworkClient, public ShareFiles {
public:
    explicit SmbClient(NetworkConfiguration c) : configuration_(std::move(c)) {}
    ~SmbClient() override {
        std::lock_guard lock(mutex_);
        // Files are closed while their sessions still exist; the maps and the sessions they hold
        // are destroyed only after this body.
        for (auto& [handle, file] : files_) file.session->Close(file.file);
    }

    std::uint32_t AddConnection(const std::string& remote, const std::string& user,
                                const std::string& password) override {
        // The lock is held through name resolution and login, so two calls cannot both make a
        // first session for one server. Other calls that need the lock wait meanwhile.
        std::lock_guard lock(mutex_);
        auto unc = ParseUnc(remote);
        if (!unc || unc->share.empty() || !unc->path.empty()) return Fail(kNetBadNetName, remote + " is no share.");
        const std::string server = Upper(unc->server), share = Upper(unc->share);
        const std::string login = user.empty() ? LocalAccountName() : user;

        std::shared_ptr<SmbSession> session;
        if (auto found = sessions_.find(server); found != sessions_.end()) {
            // The user is compared before the share is looked up: asking again for a connected
            // share gives 0 for the same user in any letter case, but 1219 for another one.
            if (Upper(found->second->User()) != Upper(login))
                return Fail(kNetSessionCredentialConflict, "The server " + unc->server + " already has a session of " +
                                                               found->second->User() + ".");
            session = found->second;
        }
        // A share already connected needs no exchange with the server, and the password given this
        // time is not looked at.
        if (connections_.count(Key(server, share))) return kNetOk;

        const bool fresh = !session;
        if (fresh) {
            auto endpoint = EndpointOf(unc->server);
            if (!endpoint) return Fail(kNetBadNetPath, "No address is known for " + unc->server + ".");
            int error = 0;
            auto address = ResolveSmbHost(endpoint->host, error);
            if (!address) return Fail(kNetBadNetPath, "The name " + endpoint->host + " cannot be resolved.");
            // The new session is held only by this local pointer until the connection succeeds; on
            // a failure it goes away with it and the maps stay as they were.
            session = std::make_shared<SmbSession>(configuration_, server, *address, endpoint->port, login, password);
        }
        // IPC$ holds no files, so logging in is enough; any other share has to be reached as well.
        const int error = share == "IPC$" ? session->Login() : session->Connect(share);
        if (error != 0) {
            // The same error can mean different answers: on a new session the login may be at
            // fault, on an existing one the login worked before and the share is the suspect.
            const std::uint32_t answer = SmbAnswer(fresh ? SmbStep::Session : SmbStep::Share, error);
            return Fail(answer, SmbErrorDescription(unc->server, error, configuration_.smbTimeoutMs));
        }
        // Both maps are filled together, which keeps the rule that a connected share has a session
        // under its server.
        sessions_[server] = session;
        connections_[Key(server, share)] = session;
        return kNetOk;
    }

    std::uint32_t CancelConnection(const std::string& remote, bool, bool force) override {
        std::lock_guard lock(mutex_);
        auto unc = ParseUnc(remote);
        if (!unc) return kNetNotConnected;
        const std::string server = Upper(unc->server);
        // The keys are collected first, because the open files must be matched against them before
        // anything is erased. Naming only the server takes all its shares, and the backslash keeps
        // SRV2 out of SRV.
        std::vector<std::string> keys;
        for (const auto& [key, session] : connections_)
            if (unc->share.empty() ? key.rfind(server + "\\", 0) == 0 : key == Key(server, Upper(unc->share)))
                keys.push_back(key);
        if (keys.empty()) return kNetNotConnected;
        auto onCancelled = [&](const OpenFile& f) { return std::find(keys.begin(), keys.end(), f.key) != keys.end(); };
        const bool open = std::any_of(files_.begin(), files_.end(), [&](const auto& f) { return onCancelled(f.second); });
        // Without force nothing has been changed at this point: one open file on any of the shares
        // leaves all of them connected.
        if (open && !force) return kNetOpenFiles;
        for (auto it = files_.begin(); it != files_.end();) {
            if (onCancelled(it->second)) {
                it->second.session->Close(it->second.file);
                // erase returns the next element; incrementing the erased iterator instead would
                // be undefined.
                it = files_.erase(it);
            } else {
                ++it;
            }
        }
        for (const auto& key : keys) connections_.erase(key);
        // The session ends with its last share: the context goes, and with it the server's session.
        const bool used = std::any_of(connections_.begin(), connections_.end(),
                                      [&](const auto& c) { return c.first.rfind(server + "\\", 0) == 0; });
        // With SRV\A and SRV\B connected, cancelling A keeps the session and cancelling B then
        // drops it. After that another user can connect to SRV.
        if (!used) sessions_.erase(server);
        return kNetOk;
    }

    std::uint32_t GetConnection(const std::string& local, std::size_t, std::string&, std::size_t&) override {
        // Shares over SMB are reached by name; no local device stands for one.
        return local.empty() ? kNetBadDevice : kNetNotConnected;
    }

    std::uint32_t GetUser(const std::string& name, std::size_t capacity, std::string& user) override {
        std::lock_guard lock(mutex_);
        std::string found;
        if (name.empty()) {
            found = LocalAccountName();
        } else {
            auto unc = ParseUnc(name.rfind("\\\\", 0) == 0 ? name : "\\\\" + name);
            if (!unc) return kNetNotConnected;
            // The answer is the user of the server's session, so any share name on that server
            // gives the same one.
            auto session = sessions_.find(Upper(unc->server));
            if (session == sessions_.end()) return kNetNotConnected;
            found = session->second->User();
        }
        if (found.size() + 1 > capacity) return kNetMoreData;
        user = found;
        return kNetOk;
    }

    std::uint32_t OpenEnum(std::uint32_t, std::uint32_t, std::uint32_t, const NetResource* parent,
                           EnumHandle& handle) override {
        // The search takes its time: other calls must not wait for it.
        const std::vector<FoundSmbServer> finds =
            parent && parent->displayType == kDisplayDomain ? FindSmbServers() : std::vector<FoundSmbServer>{};
        std::lock_guard lock(mutex_);
        std::vector<NetResource> all;
        NetResource r;
        r.scope = kScopeGlobalNet;
        r.provider = kProviderName;
        // Each level is opened with a record of the level above: no parent gives the network, the
        // network gives the configured domain, the domain gives the servers. A server record is
        // not opened further and ends in 1207.
        if (!parent) {
            r.displayType = kDisplayNetwork;
            r.usage = kUsageContainer;
            r.remoteName = kProviderName;
            all.push_back(r);
        } else if (parent->displayType == kDisplayNetwork || parent->displayType == kDisplayRoot) {
            r.displayType = kDisplayDomain;
            r.usage = kUsageContainer;
            r.remoteName = configuration_.smbDomain;
            all.push_back(r);
        } else if (parent->displayType == kDisplayDomain) {
            // Modern networks browse nothing: the servers are the configured
            // ones, then those the finder (the datagram search) reports.
            r.displayType = kDisplayServer;
            r.usage = kUsageContainer;
            r.comment = kConfiguredServerComment;
            // The record r is reused; only the fields that differ are set again for each server.
            for (const auto& [name, where] : configuration_.smbServers) {
                r.remoteName = "\\\\" + name;
                all.push_back(r);
            }
            for (const FoundSmbServer& found : finds) {
                const std::string name = Upper(found.name);
                // A configured server is already listed under its own entry and must not appear
                // twice, nor have its address overridden by the finder.
                if (name.empty() || configuration_.smbServers.count(name)) continue;
                // The address is kept beyond this enumeration, so that a later AddConnection to
                // the listed name can reach the server through EndpointOf.
                found_[name] = found.address;
                r.remoteName = "\\\\" + name;
                r.comment = found.comment;
                all.push_back(r);
            }
        } else {
            return kNetNotContainer;
        }
        handle = ++lastHandle_;
        enums_[handle] = Enumeration{std::move(all), 0};
        return kNetOk;
    }

    std::uint32_t EnumResource(EnumHandle handle, std::int32_t count, std::size_t bufferSize,
                               std::vector<NetResource>& entries) override {
        std::lock_guard lock(mutex_);
        auto e = enums_.find(handle);
        if (e == enums_.end()) return kNetInvalidHandle;
        // The list is a snapshot from OpenEnum; the stored position moves on with each call.
        return TakeResources(e->second.all, e->second.next, count, bufferSize, entries);
    }

    std::uint32_t CloseEnum(EnumHandle handle) override {
        std::lock_guard lock(mutex_);
        return enums_.erase(handle) ? kNetOk : kNetInvalidHandle;
    }

    std::uint32_t GetLastError(std::uint32_t& code, std::string& description, std::string& provider) override {
        std::lock_guard lock(mutex_);
        // Only AddConnection leaves an error here, through Fail. It stays after being read and
        // after later successful calls.
        if (lastError_.first == 0) return kNetNotConnected;
        code = lastError_.first;
        description = lastError_.second;
        provider = kProviderName;
        return kNetOk;
    }

    ShareFiles* Files() override { return this; }

    std::int32_t Open(const std::string& networkPath, bool write, bool create, int& error) override {
        UncName unc;
        // SessionOf takes the lock and releases it again, so the open below does not hold up other
        // calls while the server answers.
        std::shared_ptr<SmbSession> session = SessionOf(networkPath, unc, error);
        if (!session) return -1;
        const std::string key = Key(Upper(unc.server), Upper(unc.share));
        // O_CREAT without O_EXCL or O_TRUNC opens a file that already exists and keeps its
        // contents.
        int flags = write ? O_RDWR : O_RDONLY;
        if (create) flags |= O_CREAT;
        _SMBCFILE* file = session->Open(unc.share, unc.path, flags, error);
        if (!file) return -1;
        std::lock_guard lock(mutex_);
        const std::int32_t handle = ++lastFile_;
        // O_CREAT is dropped from the kept flags: reopening after a lost connection must not bring
        // back, empty, a file that was deleted meanwhile.
        files_[handle] = OpenFile{session, file, key, unc.share, unc.path, flags & ~O_CREAT};
        return handle;
    }

    std::int64_t ReadAt(std::int32_t handle, std::uint64_t offset, std::span<std::uint8_t> out, int& error) override {
        // Usable gives a copy of the entry, reopened first if it was stale, and the transfer then
        // runs without the lock. An unknown handle ends here with EBADF.
        auto f = Usable(handle, error);
        if (!f) return -1;
        std::int64_t n = f->session->ReadAt(f->file, offset, out, error);
        if (n < 0) MarkStale(handle, error);
        return n;
    }

    std::int64_t WriteAt(std::int32_t handle, std::uint64_t offset, std::span<const std::uint8_t> data,
                         int& error) override {
        auto f = Usable(handle, error);
        if (!f) return -1;
        // A failed write is not repeated here: the caller gets the error, and the offset it passes
        // next time says where to write.
        std::int64_t n = f->session->WriteAt(f->file, offset, data, error);
        if (n < 0) MarkStale(handle, error);
        return n;
    }

    std::int64_t Size(std::int32_t handle, int& error) override {
        auto f = Find(handle, error);
        return f ? f->session->Size(f->file, error) : -1;
    }

    int MakeFolder(const std::string& networkPath) override {
        UncName unc;
        int error = 0;
        std::shared_ptr<SmbSession> session = SessionOf(networkPath, unc, error);
        // The result is an errno value: EINVAL for a path that names nothing inside a share,
        // EACCES when the server has no session, otherwise what the session answers.
        return session ? session->MakeFolder(unc.share, unc.path) : error;
    }

    int Close(std::int32_t handle) override {
        OpenFile f;
        {
            // The entry is taken out under the lock and the file closed after it is released. A
            // second Close of the same handle finds nothing and gets EBADF instead of closing the
            // file twice.
            std::lock_guard lock(mutex_);
            auto found = files_.find(handle);
            if (found == files_.end()) return EBADF;
            f = found->second;
            files_.erase(found);
        }
        return f.session->Close(f.file);
    }

private:
    // Share, path and flags are kept so that Usable can open the same file again under the same
    // handle.
    struct OpenFile {
        // Shared ownership keeps the session alive for this file even after sessions_ has dropped
        // it.
        std::shared_ptr<SmbSession> session;
        _SMBCFILE* file = nullptr;
        // Compared with the keys of connections_ when a share is cancelled.
        std::string key;  // SERVER\SHARE
        std::string share, path;
        int flags = 0;
        bool stale = false;  // its transfer failed: opened again before the next one
    };
    struct Enumeration {
        std::vector<NetResource> all;
        std::size_t next = 0;
    };

    // A configured server's entry wins; a server the finder reported is
    // reached at its address on SmbPort; any other name is taken as written.
    std::optional<SmbEndpoint> EndpointOf(const std::string& server) const {
        // Called with the lock held, because found_ is read here and filled by OpenEnum.
        const std::string name = Upper(server);
        if (!configuration_.smbServers.count(name))
            if (auto found = found_.find(name); found != found_.end())
                return SmbEndpoint{found->second, configuration_.smbPort};
        return SmbEndpointFor(server, configuration_);
    }

    static std::string Key(const std::string& server, const std::string& share) { return server + "\\" + share; }

    // The session behind a path on a share: any share of a server with a
    // session is reached with that session, as on the workstation.
    std::shared_ptr<SmbSession> SessionOf(const std::string& networkPath, UncName& unc, int& error) {
        std::lock_guard lock(mutex_);
        auto parsed = ParseUnc(networkPath);
        // The path must name something inside the share: "\\SRV\DATA" alone gives EINVAL.
        if (!parsed || parsed->share.empty() || parsed->path.empty()) {
            error = EINVAL;
            return nullptr;
        }
        unc = *parsed;
        auto found = sessions_.find(Upper(unc.server));
        if (found == sessions_.end()) {
            // No login is tried here; the server must have been connected through AddConnection
            // before.
            error = EACCES;
            return nullptr;
        }
        return found->second;
    }

    std::uint32_t Fail(std::uint32_t answer, std::string description) {
        // Callers must hold the lock, as lastError_ is read under it. Returning the answer lets a
        // failing call record and report in one statement.
        lastError_ = {answer, std::move(description)};
        return answer;
    }

    // A transfer that failed may have lost the server's connection with it
    // (a server restarted, a network gone for a while). The failure is
    // reported once; the next transfer opens the file again, which makes
    // the library log in again, as the workstation's own client reconnects.
    // EINVAL is an answer of the server, not a lost connection.
    void MarkStale(std::int32_t handle, int error) {
        if (error == EINVAL) return;
        // The lock is taken here, and std::mutex is not recursive, so the caller must not hold it.
        // The handle is looked up again because it may have been closed during the transfer.
        std::lock_guard lock(mutex_);
        if (auto found = files_.find(handle); found != files_.end()) found->second.stale = true;
    }

    std::optional<OpenFile> Usable(std::int32_t handle, int& error) {
        auto f = Find(handle, error);
        if (!f || !f->stale) return f;
        // The new file is opened before the old one is closed. If that fails, the entry stays
        // stale with its old file, and the next transfer tries again.
        _SMBCFILE* again = f->session->Open(f->share, f->path, f->flags, error);
        if (!again) return std::nullopt;
        f->session->Close(f->file);
        std::lock_guard lock(mutex_);
        auto found = files_.find(handle);
        // The handle was closed while the file was being reopened; nobody else knows the new file,
        // so it has to be closed here.
        if (found == files_.end()) {
            f->session->Close(again);
            error = EBADF;
            return std::nullopt;
        }
        found->second.file = again;
        found->second.stale = false;
        return found->second;
    }

    std::optional<OpenFile> Find(std::int32_t handle, int& error) {
        std::lock_guard lock(mutex_);
        auto found = files_.find(handle);
        if (found == files_.end()) {
            error = EBADF;
            return std::nullopt;
        }
        // Returns a copy, so callers can use it after the lock is released; changes to the entry
        // have to go through files_.
        return found->second;
    }

    NetworkConfiguration configuration_;
    // Guards the maps, the handle counters and the last error. Reads, writes, opens and closes
    // that programs ask for run outside it.
    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<SmbSession>> sessions_;     // by upper-case server
    std::map<std::string, std::shared_ptr<SmbSession>> connections_;  // SERVER\SHARE
    std::map<std::int32_t, OpenFile> files_;
    // Handles are counted up before use, so the first is 1 and -1 stays free to mean failure.
    std::int32_t lastFile_ = 0;
    std::map<EnumHandle, Enumeration> enums_;
    std::map<std::string, std::string> found_;  // upper-case name -> address the finder reported
    EnumHandle lastHandle_ = 0;
    std::pair<std::uint32_t, std::string> lastError_{0, {}};
};

}  // namespace

std::unique_ptr<NetworkClient> MakeSmbNetworkClient(const NetworkConfiguration& configuration) {
    return std::make_unique<SmbClient>(configuration);
}

}  // namespace nimbrel::platform
