// State the administrator's windows share (module Global of the program):
// the selected server, the login in progress, the per-server information.
// Plain C++ so that the window logic and the tests can use it without widgets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace nimbrel::admin {

inline constexpr const char* kProgramTitle = "Quillon";
inline constexpr const char* kModuleFrmServer = "frmServer";
inline constexpr const char* kModuleGlobal = "Global";
inline constexpr std::size_t kSupervisorUserWidth = 40;

// One record per server of ServerStructure (same index, [0] unused).
struct ServerInfoEntry {
    std::int16_t Version = 0;
    std::int16_t Features = 0;
    std::int16_t Protocols = 0;
    std::string ServerTypeText;  // "Nimbrel  v4.10c  ncp, smb"
};

extern std::int16_t SelectedServer;      // 0 = none
extern std::int16_t IsSupervisor;        // of the selected server's login; 0 without selection
extern std::int16_t SearchServers;       // -1: search the network; 0: use the saved lists
extern std::string LoginUserName;
extern std::string LoginPassword;        // the server name while the login dialog is open
extern std::int16_t LoginConfirmed;
extern std::int16_t LastResult;          // of the last connect, disconnect or password change
extern std::string SupervisorUser;       // "SUPERVISOR", 40 characters
extern std::string EditObjectName;       // the user whose password frmPassword changes
extern std::vector<ServerInfoEntry> ServerInfoTable;

// Sizes ServerInfoTable to ServerStructure (records kept where they exist).
void SizeServerInfoTable(std::size_t servers);

// Tests only: the state of a fresh start.
void ResetAdminStateForTests();

}  // namespace nimbrel::admin
