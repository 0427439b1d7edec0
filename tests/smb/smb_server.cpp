/*
 * Starts the simulator daemon with two smbd users and turns its plain-text control answers into
 * endpoints, a settings string and process ids. The state lives in the daemon: endpoints and pids
 * are asked for afresh on each call, so they stay right after an smbd is killed and started again.
 */
#include "tests/smb/smb_server.h"

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <sstream>

namespace nimbrel::testing {

std::string SmbUnavailableReason() {
    if (::access("/dev/fuse", R_OK | W_OK) != 0) return "FUSE is not available here";
    if (::geteuid() != 0) return "smbd acts under each user's uid only when started as root";
    if (::access("/usr/sbin/smbd", X_OK) != 0 || ::access("/usr/bin/smbpasswd", X_OK) != 0) return "Samba is not installed";
    return {};
}

SmbServer::SmbServer(const std::vector<std::string>& extraArgs) {
    // smbd reaches the shares under each user's own uid: the way there must be open to others.
    std::filesystem::permissions(dir_.Path(), std::filesystem::perms::others_exec | std::filesystem::perms::group_exec,
                                 std::filesystem::perm_options::add);
    // The daemon is given the paths of the password files, so both must be written before it is
    // created below.
    dir_.Write("supervisor.pw", std::string(kSupervisorPassword) + "\n");
    dir_.Write("mary.pw", std::string(kMaryPassword) + "\n");
    std::vector<std::string> args{"--smbd", "--smbd-user", "SUPERVISOR=" + dir_.File("supervisor.pw"), "--smbd-user",
                                  "MARY=" + dir_.File("mary.pw")};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    daemon_ = std::make_unique<Daemon>(dir_.Path(), args);
}

std::string SmbServer::Endpoint(const std::string& server) const {
    std::smatch m;
    const std::string answer = daemon_->Control("smbd");
    if (!std::regex_search(answer, m, std::regex("(^|\n)" + server + " (127\\.0\\.0\\.1:\\d+) "))) return {};
    return m[2];
}

std::string SmbServer::ServersSetting() const {
    std::string setting;
    std::istringstream lines(daemon_->Control("smbd"));
    std::string name, where;
    std::string line;
    std::getline(lines, line);  // OK n servers
    while (lines >> name >> where) {
        setting += (setting.empty() ? "" : ",") + name + "=" + where;
        std::getline(lines, line);
    }
    return setting;
}

void SmbServer::KillSmbd(const std::string& server) {
    std::smatch m;
    const std::string answer = daemon_->Control("smbd");
    // The negative pid signals the whole process group, which takes the session processes along.
    // Without a pid in the answer nothing is signalled.
    if (std::regex_search(answer, m, std::regex("(^|\n)" + server + " \\S+ pid=(\\d+)"))) ::kill(-std::stoi(m[2]), SIGKILL);
    // The daemon reaps it and forgets the pid.
    daemon_->Control("smbd stop " + server);
}

bool SmbServer::StartSmbd(const std::string& server) {
    return daemon_->Control("smbd start " + server).rfind("OK", 0) == 0;
}

std::string SmbServer::Sessions(const std::string& server) const { return daemon_->Control("sessions " + server); }

}  // namespace nimbrel::testing
