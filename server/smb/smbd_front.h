// The simulator's shares behind real smbd processes: one smbd per server of
// the Microsoft side, on loopback, each with its private configuration in a
// temporary folder, started with the daemon and stopped with it. The
// scenario's users log in with their scenario passwords; each gets a uid of
// its own inside smbd (nss_wrapper), and smbd, running as root, acts under
// that uid, which is what the FUSE front sees. The network provider maps the
// uid back to the user (SessionUsers), so every SMB session is its own
// engine connection with that user's rights.
#pragma once

#include <sys/types.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/daemon/front.h"
#include "server/engine/engine.h"

namespace nimbrel::sim {

struct SmbUser {
    std::string name;
    std::string password;
};

struct SmbFrontOptions {
    std::string address = "127.0.0.1";
    int firstPort = 0;  // port of the first server, the next ones follow; 0: free ports
    std::vector<SmbUser> users;
    std::string smbd = "/usr/sbin/smbd";
    std::string smbpasswd = "/usr/bin/smbpasswd";
    std::string nssWrapper = "libnss_wrapper.so";
};

// First uid handed to the scenario's users inside smbd.
constexpr uid_t kFirstSmbUid = 41000;

class SmbFront : public Front {
public:
    // Checks every user's password on the servers that know the user; a user
    // no server accepts, or an address outside loopback, raises RaisedError.
    // `stateFolder`: where the daemon keeps the servers' real folders.
    SmbFront(const Simulator& simulator, std::string sharesRoot, const std::string& stateFolder, SmbFrontOptions options);
    ~SmbFront() override;

    std::string Name() const override { return "smbd"; }
    void Start() override;
    void Stop() override;

    // For the network provider: uid inside smbd -> scenario user, and the program.
    std::map<uid_t, std::string> SessionUsers() const;
    std::string Program() const;

    // "smbd": one line per server "NAME ADDRESS:PORT pid=P|stopped";
    // "smbd stop NAME" / "smbd start NAME". nullopt for other words.
    std::optional<std::string> Control(const std::vector<std::string>& words);

private:
    class Instance;
    std::vector<std::unique_ptr<Instance>> instances_;
    std::map<std::string, uid_t> uids_;
    std::string folder_;
    std::string sharesRoot_;
    SmbFrontOptions options_;
};

}  // namespace nimbrel::sim
