#include "cli/session.h"

#include <algorithm>
#include <cctype>
#include <iostream>

#include "cli/cli_error.h"
#include "cli/credentials.h"
#include "cli/interrupt.h"
#include "common/codepage.h"
#include "common/error.h"
#include "common/settings.h"
#include "common/trace.h"
#include "netmgt/server_table.h"
#include "network/connect.h"
#include "network/discovery.h"

namespace nimbrel::cli {

namespace {

// The login dialog's rule: the code page's upper case, accented letters too.
std::string Upper(const std::string& text) { return WireUpperCase(text); }

// The saved spelling of name in one list, or "".
std::string FindSaved(const char* section, const std::string& name) {
    for (int n = 1;; ++n) {
        std::string saved = ReadSettingText(section, "Server" + std::to_string(n), "", GetProgramIdentity().settingsFile);
        if (saved.empty()) return "";
        if (Upper(saved) == Upper(name)) return saved;
    }
}

std::int16_t FindInLists(std::string& name) {
    if (auto saved = FindSaved(kSectionNcpServers, name); !saved.empty()) {
        name = saved;
        return kProtocolNcp;
    }
    if (auto saved = FindSaved(kSectionSmbServers, name); !saved.empty()) {
        name = saved;
        return kProtocolSmb;
    }
    return 0;
}

}  // namespace

void StartNetwork() {
    static bool started = false;
    if (started) return;
    std::int16_t flags = 0;
    if (NetMgtStart(flags) != 0) throw ConnectError("The network client is not supported.");
    started = true;
}

std::int16_t ServerProtocol(const Args& args, std::string& name) {
    if (auto p = args.Value("protocol")) {
        std::string v = Upper(*p);
        if (v == "NCP" || v == "NETWARE") return kProtocolNcp;
        if (v == "SMB" || v == "MICROSOFT") return kProtocolSmb;
        throw UsageError("--protocol must be ncp or smb, not '" + *p + "'");
    }
    if (auto found = FindInLists(name)) return found;
    // Not in the saved lists: search both networks once, as the programs do.
    std::int16_t search = -1;
    std::vector<std::string> names;
    std::vector<std::int16_t> protocols;
    try {
        NetMgtFindCDServers(names, protocols, search);
    } catch (const RaisedError& e) {
        std::cerr << "nimbrel: the server search failed: " << e.Description() << '\n';
    }
    if (auto found = FindInLists(name)) return found;
    throw ConnectError("server " + name + " was not found on the network (see nimbrel servers --search, or give "
                       "--protocol ncp|smb)");
}

Session::Session(const Args& args, const std::string& serverName) : name_(serverName) {
    StartNetwork();
    protocol_ = ServerProtocol(args, name_);
    // The login dialog of the administrator sends both in upper case; so do we,
    // so that a login that works there works here.
    user_ = Upper(LoginUser(args, name_));
    std::string password = Upper(LoginPassword(args, user_, name_));
    CheckInterrupted();

    NetMgt_Init_ServerStructureElement(kServerIndex, name_, protocol_, ServerStructure.size() <= kServerIndex);
    if (ServerCount < kServerIndex) ServerCount = kServerIndex;
    ServerStructureElement& record = ServerStructure[kServerIndex];
    std::int16_t result = 0;
    try {
        result = NetMgtConnect(kServerIndex, name_, user_, password, record.Status, record.ConnectionHandle);
    } catch (const RaisedError& e) {
        password.assign(password.size(), '\0');
        if (record.Status == 0)  // the network refused: nothing was connected
            throw ConnectError("cannot log in to " + name_ + " as " + user_ + ": " + e.Description(), e.Number());
        // Connected, then the protocol file failed: log out what was logged in.
        connected_ = true;
        Logout();
        throw TransferError(e.Source() + ": " + e.Description() + " (error " + std::to_string(e.Number()) + ")",
                            e.Number());
    } catch (const CliError&) {
        // Ctrl-C while the login let the terminal's events run.
        password.assign(password.size(), '\0');
        connected_ = record.Status != 0;
        Logout();
        throw;
    }
    password.assign(password.size(), '\0');
    // An old server has been disconnected again by the connect routine itself.
    if (result == kResultOldServer)
        throw ConnectError("server " + name_ + " is older than version 4.0 and is not supported", result);
    connected_ = true;
    if (result != 0) {
        Logout();
        throw ConnectError("logged in to " + name_ + " but its protocol file $NETMGT$.QDX did not open", result);
    }
    // The record keeps the password for the programs' reconnects; a call of
    // this command never reconnects, so it is not kept in memory longer.
    std::fill(record.Password.begin(), record.Password.end(), '\0');
    record.Password.clear();
}

Session::~Session() { Logout(); }

void Session::Logout() noexcept {
    if (!connected_) return;
    connected_ = false;
    try {
        ServerStructureElement& record = ServerStructure[kServerIndex];
        std::int16_t result = NetMgtDisconnect(kServerIndex, name_, record.ConnectionHandle, -1);
        if (result == 0) record.Status = 0;
        else std::cerr << "nimbrel: logging out of " << name_ << " failed (" << result << ")\n";
    } catch (const RaisedError& e) {
        std::cerr << "nimbrel: logging out of " << name_ << " failed: " << e.Description() << '\n';
    } catch (const std::exception& e) {
        std::cerr << "nimbrel: logging out of " << name_ << " failed: " << e.what() << '\n';
    }
}

}  // namespace nimbrel::cli
