#include "server/smb/smbd_config.h"

#include <algorithm>
#include <cctype>

namespace nimbrel::sim {

namespace {

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

std::string SmbdConfigText(const SmbdSettings& s) {
    const std::string& w = s.workFolder;
    std::string text =
        "[global]\n"
        "  smb ports = " + std::to_string(s.port) + "\n"
        "  interfaces = " + s.address + "\n"
        "  bind interfaces only = yes\n"
        "  pid directory = " + w + "/run\n"
        "  lock directory = " + w + "/lock\n"
        "  state directory = " + w + "/state\n"
        "  cache directory = " + w + "/cache\n"
        "  private dir = " + w + "/private\n"
        "  ncalrpc dir = " + w + "/ncalrpc\n"
        "  log file = " + w + "/log.%m\n"
        "  log level = 0\n"
        "  passdb backend = tdbsam:" + w + "/private/passdb.tdb\n"
        "  server role = standalone server\n"
        "  workgroup = WORKGROUP\n"
        "  disable netbios = yes\n"
        "  map to guest = never\n"
        "  guest account = nobody\n"
        "  usershare path =\n"
        // The protocol file is a request channel: no lease or oplock may
        // let a client keep a write or answer a read from its cache.
        "  kernel oplocks = no\n"
        "  oplocks = no\n"
        "  level2 oplocks = no\n"
        "  smb2 leases = no\n"
        "  strict locking = no\n"
        "  posix locking = no\n"
        "  load printers = no\n"
        "  printing = bsd\n"
        "  printcap name = /dev/null\n"
        "  disable spoolss = yes\n"
        // Legacy clients that speak only the first protocol may reach it.
        "  server min protocol = NT1\n"
        "[SYS]\n"
        "  path = " + s.sysPath + "\n"
        "  read only = no\n"
        // Rights on the simulated servers come from their object databases,
        // not from file modes: what one user makes, the others may change.
        "  create mask = 0666\n"
        "  force create mode = 0666\n"
        "  directory mask = 0777\n"
        "  force directory mode = 0777\n"
        "[ADMIN]\n"
        "  path = " + s.adminPath + "\n"
        "  read only = yes\n";
    return text;
}

std::string SmbdPasswdText(const SmbdSettings& s) {
    std::string text = "root:x:0:0:root:/root:/bin/false\nnobody:x:65534:65534:nobody:/nonexistent:/bin/false\n";
    for (const auto& [name, uid] : s.users)
        text += Lower(name) + ":x:" + std::to_string(uid) + ":" + std::to_string(s.group) + ":" + name +
                ":/nonexistent:/bin/false\n";
    return text;
}

std::string SmbdGroupText(const SmbdSettings& s) {
    return "root:x:0:\nnogroup:x:65534:\nnimbrel:x:" + std::to_string(s.group) + ":\n";
}

}  // namespace nimbrel::sim
