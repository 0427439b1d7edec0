// The private configuration of one smbd serving one simulated server's
// shares on loopback: every path under one work folder, nothing of the
// system's Samba configuration read or written.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>

namespace nimbrel::sim {

struct SmbdSettings {
    std::string workFolder;  // everything of this smbd lies below it
    std::string address = "127.0.0.1";
    int port = 0;
    std::string sysPath;    // <shares root>/<NAME>/SYS
    std::string adminPath;  // <shares root>/<NAME>/ADMIN
    // The Unix identity each scenario user gets inside smbd (the nss_wrapper files).
    std::map<std::string, uid_t> users;
    gid_t group = 0;
};

std::string SmbdConfigText(const SmbdSettings& s);
// Lines of the nss_wrapper passwd and group files: the users, root and the guest account Samba insists on.
std::string SmbdPasswdText(const SmbdSettings& s);
std::string SmbdGroupText(const SmbdSettings& s);

}  // namespace nimbrel::sim
