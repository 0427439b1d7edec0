// nimbrel-server's command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace nimbrel::sim {

struct DaemonOptions {
    std::string sharesRoot;
    std::string scenarioFile;   // empty: the embedded scenario
    std::string stateFolder;    // empty: .state under the shares root
    std::string controlSocket;  // empty: in the runtime folder, named after the shares root
    // A process without a provider connection works as this user, like a share
    // mounted with credentials; the password is checked on every server. Off
    // unless --default-user is given.
    std::string defaultUser;
    std::string defaultPassword;  // from --default-password-file or $NIMBREL_DEFAULT_PASSWORD
    bool defaultSession = false;
    bool datagrams = true;
    std::string udpAddress = "127.0.0.2";
    std::uint16_t udpPort = 5100;
    std::string broadcastAddress = "127.255.255.255";
    std::string networkUser;        // empty: the Unix account of the asking program
    std::string netWareLogin;       // "SERVER:USER": the workstation starts logged in there
    std::string netWarePassword;    // from --netware-password-file or $NIMBREL_NETWARE_PASSWORD
    // Unix users besides the daemon's own whose processes may use the default
    // session and the start-up login (--allow-uid).
    std::vector<unsigned> allowedUids;
    std::string workstationDomain = "WORKGROUP";
    // The workstation's ANSI code page: "CP1252", or "CP932" for the Japanese programs.
    std::string codePage = "CP1252";
    bool provider = true;
    std::string providerSocket;  // empty: the provider's default
    bool freezeClock = false;
    // The shares behind real smbd processes on loopback (--smbd).
    bool smbd = false;
    int smbdPort = 0;  // the first server's port, the next ones follow; 0: free ports
    // NAME and password (from its file) of each scenario user smbd lets in.
    std::vector<std::pair<std::string, std::string>> smbdUsers;

    bool help = false;
    bool version = false;
    // --control SOCKET COMMAND...: act as the control client.
    std::optional<std::string> controlClient;
    std::vector<std::string> controlWords;
};

// Throws RaisedError (EINVAL) with a message naming the bad argument.
DaemonOptions ParseDaemonOptions(const std::vector<std::string>& args);
std::string DaemonUsage();
// Default control socket of a shares root (canonical form).
std::string DefaultControlSocket(const std::string& sharesRoot);

}  // namespace nimbrel::sim
