/*
 * Turns the command line into a DaemonOptions, and supplies the usage text and the control
 * socket's default path. ParseDaemonOptions walks the arguments once from left to right, checks
 * values as they are read and throws RaisedError for a bad one. After the loop it takes passwords
 * from the environment where no file option gave one, and last checks that a shares root was named
 * if one is needed. A value given again replaces the earlier one, except for --allow-uid and
 * --smbd-user, which add to a list.
 */
#include "server/daemon/daemon_options.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>

#include "common/error.h"
#include "common/secret_file.h"
#include "server/daemon/instance_guard.h"

namespace nimbrel::sim {

// Written by hand apart from the parser, so an option added or renamed there has to be changed
// here too.
std::string DaemonUsage() {
    return "Usage: nimbrel-server --shares DIR [OPTION]...\n"
           "       nimbrel-server --control SOCKET COMMAND...\n"
           "Simulates Nimbrel servers until SIGINT or SIGTERM: mounts their SYS volumes\n"
           "under the shares root (FUSE), answers datagrams on loopback addresses and\n"
           "serves the network provider socket.\n"
           "\n"
           "  --shares DIR          shares root to mount: DIR/<SERVER>/SYS/ (required)\n"
           "  --scenario FILE       scenario file (JSON); default: the embedded scenario\n"
           "  --state DIR           real files of the volumes (default: .state in the\n"
           "                        shares root, hidden by the mount, kept across runs)\n"
           "  --control-socket PATH control socket (default: one per shares root in\n"
           "                        $XDG_RUNTIME_DIR/nimbrel-server or /tmp/nimbrel-server-UID)\n"
           "  --default-user NAME   a process without its own connection works as NAME\n"
           "                        on each server (as on a share mounted with\n"
           "                        credentials); the password comes from\n"
           "                        --default-password-file or $NIMBREL_DEFAULT_PASSWORD\n"
           "                        and is checked; without this option such processes\n"
           "                        get EACCES on the protocol file\n"
           "  --default-password-file FILE  first line: the default user's password\n"
           "  --no-default-session  no default connection (the default)\n"
           "  --freeze-clock        start with the servers' clock stopped (see 'clock')\n"
           "  --udp-address ADDR    loopback address of the first server (default 127.0.0.2)\n"
           "  --udp-port PORT       datagram port (default 5100)\n"
           "  --broadcast ADDR      where replies and announcements go (default\n"
           "                        127.255.255.255; loopback addresses only)\n"
           "  --no-datagrams        no datagram front\n"
           "  --provider-socket P   network provider socket (default: the provider's own)\n"
           "  --no-provider         no network provider socket\n"
           "  --network-user NAME   the workstation's default network user (default:\n"
           "                        the Unix account of the asking program)\n"
           "  --netware-login SERVER:USER  the workstation starts logged in to this\n"
           "                        NetWare server (its default NetWare connection)\n"
           "  --netware-password-file FILE  first line: the password of that login\n"
           "                        (else $NIMBREL_NETWARE_PASSWORD); it is checked\n"
           "  --allow-uid UID       a Unix user besides the daemon's own whose programs\n"
           "                        may use the default user and the start-up login\n"
           "                        (repeatable); other users get neither\n"
           "  --workstation-domain NAME  the workstation's domain (default WORKGROUP)\n"
           "  --smbd                the shares also behind real smbd processes on\n"
           "                        127.0.0.1, one per Microsoft-side server (needs root)\n"
           "  --smbd-port PORT      the first server's SMB port, the next ones follow\n"
           "                        (default: free ports; 'smbd' control lists them)\n"
           "  --smbd-user NAME=FILE a scenario user smbd lets in, the first line of FILE\n"
           "                        its password, checked like any login (repeatable)\n"
           "  --code-page CP1252|CP932  the workstation's code page: user names and\n"
           "                        passwords are stored in it (default CP1252)\n"
           "  --control SOCKET CMD  send one control command (e.g. 'help') to a running\n"
           "                        daemon, print the answer; exit status 1 on ERROR\n"
           "  --help                this text\n"
           "  --version             the suite's version\n";
}

// The name depends only on the text of the shares root, whose bytes are mixed in one by one modulo
// 2^64; /srv/a and /srv/a/ are hashed as different texts. The hash keeps the name at 29 characters
// however long the root is, which matters because a Unix socket path has a small fixed limit.
std::string DefaultControlSocket(const std::string& sharesRoot) {
    std::uint64_t h = 1469598103934665603ULL;
    for (unsigned char c : sharesRoot) h = (h ^ c) * 1099511628211ULL;
    // The name needs 30 bytes: "control-", 16 hex digits, ".sock" and the NUL.
    char name[40];
    std::snprintf(name, sizeof name, "control-%016llx.sock", static_cast<unsigned long long>(h));
    return RuntimeFolder() + "/" + name;
}

DaemonOptions ParseDaemonOptions(const std::vector<std::string>& args) {
    DaemonOptions o;
    bool passwordFromFile = false;
    bool netWarePasswordFromFile = false;
    auto bad = [](const std::string& text) { return RaisedError(EINVAL, "nimbrel-server", text); };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next argument, whatever it looks like, and moves i onto it so that the loop
        // does not read it as an option. The reference a was bound before and still names the
        // option in messages.
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) throw bad("option " + a + " needs a value");
            return args[++i];
        };
        // Neither --help nor --version ends the loop: later arguments are still parsed, and a bad
        // one still throws.
        if (a == "--help" || a == "-h") o.help = true;
        else if (a == "--version") o.version = true;
        else if (a == "--shares") o.sharesRoot = value();
        else if (a == "--scenario") o.scenarioFile = value();
        else if (a == "--state") o.stateFolder = value();
        else if (a == "--control-socket") o.controlSocket = value();
        else if (a == "--default-user") {
            o.defaultUser = value();
            // A later --no-default-session turns the session off again but leaves the name set; an
            // earlier one is overridden here.
            o.defaultSession = true;
        }
        else if (a == "--default-password-file") {
            o.defaultPassword = ReadSecretFile(value(), "nimbrel-server");
            // A flag, and not a test for an empty password, makes the file win over the
            // environment whatever it holds.
            passwordFromFile = true;
        }
        else if (a == "--netware-password-file") {
            o.netWarePassword = ReadSecretFile(value(), "nimbrel-server");
            netWarePasswordFromFile = true;
        }
        else if (a == "--allow-uid") {
            const std::string& v = value();
            unsigned uid = 0;
            auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), uid);
            // The end test refuses "10x", and from_chars itself refuses "-1" and 4294967296.
            // 4294967295 fits, but as a uid_t it is -1, which system calls such as chown do not
            // take as a user.
            if (ec != std::errc() || end != v.data() + v.size() || uid == static_cast<unsigned>(-1))
                throw bad("bad uid '" + v + "' for --allow-uid");
            o.allowedUids.push_back(uid);
        }
        else if (a == "--no-default-session") o.defaultSession = false;
        else if (a == "--freeze-clock") o.freezeClock = true;
        else if (a == "--udp-address") o.udpAddress = value();
        else if (a == "--udp-port") {
            const std::string& v = value();
            unsigned port = 0;
            auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), port);
            // 0 and 65536 are read without error and refused by the range test, after which the
            // cast to 16 bits loses nothing.
            if (ec != std::errc() || end != v.data() + v.size() || port == 0 || port > 65535)
                throw bad("bad port '" + v + "'");
            o.udpPort = static_cast<std::uint16_t>(port);
        }
        else if (a == "--no-datagrams") o.datagrams = false;
        else if (a == "--broadcast") o.broadcastAddress = value();
        else if (a == "--network-user") o.networkUser = value();
        else if (a == "--netware-login") {
            o.netWareLogin = value();
            auto colon = o.netWareLogin.find(':');
            // Refuses, in this order, an empty server (":BOB"), a missing colon and an empty user
            // ("SRV:", colon 3, size 4). The text is stored whole, not split.
            if (colon == 0 || colon == std::string::npos || colon + 1 == o.netWareLogin.size())
                throw bad("--netware-login needs SERVER:USER, not '" + o.netWareLogin + "'");
        }
        else if (a == "--workstation-domain") o.workstationDomain = value();
        else if (a == "--code-page") {
            o.codePage = value();
            // Compared exactly, so "cp1252" is refused.
            if (o.codePage != "CP1252" && o.codePage != "CP932")
                throw bad("--code-page is CP1252 or CP932, not '" + o.codePage + "'");
        }
        else if (a == "--provider-socket") o.providerSocket = value();
        else if (a == "--no-provider") o.provider = false;
        else if (a == "--smbd") o.smbd = true;
        else if (a == "--smbd-port") {
            const std::string& v = value();
            // Read straight into the option; a failed check throws, and the half-filled o is
            // dropped with it. 0 passes here, unlike for --udp-port.
            auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), o.smbdPort);
            if (ec != std::errc() || end != v.data() + v.size() || o.smbdPort < 0 || o.smbdPort > 65535)
                throw bad("bad port '" + v + "' for --smbd-port");
        }
        else if (a == "--smbd-user") {
            const std::string& v = value();
            auto equals = v.find('=');
            // The split is at the first '=', so the file path may hold more of them but the user
            // name none: BOB=/k/a=b is user BOB with file /k/a=b.
            if (equals == std::string::npos || equals == 0 || equals + 1 == v.size())
                throw bad("--smbd-user wants NAME=PASSWORD-FILE, not '" + v + "'");
            o.smbdUsers.emplace_back(v.substr(0, equals), ReadSecretFile(v.substr(equals + 1), "nimbrel-server"));
        }
        else if (a == "--control") {
            o.controlClient = value();
            // i now stands on the socket, so the command starts at i + 1: "--control S clock step
            // 5" gives the words clock, step and 5.
            o.controlWords.assign(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
            if (o.controlWords.empty()) throw bad("--control needs a command after the socket");
            // The rest belongs to the command, even words that look like options of this program.
            break;
        }
        else throw bad("unknown argument '" + a + "' (see --help)");
    }
    // Done after the loop, when it is known whether a file option came. A variable that is set but
    // empty still replaces the password, with an empty one.
    if (!passwordFromFile)
        if (const char* p = std::getenv("NIMBREL_DEFAULT_PASSWORD")) o.defaultPassword = p;
    if (!netWarePasswordFromFile)
        if (const char* p = std::getenv("NIMBREL_NETWARE_PASSWORD")) o.netWarePassword = p;
    // Checked last because --help, --version and --control, which work without a shares root, may
    // stand behind other options.
    if (!o.help && !o.version && !o.controlClient && o.sharesRoot.empty()) throw bad("--shares DIR is required (see --help)");
    return o;
}

}  // namespace nimbrel::sim
