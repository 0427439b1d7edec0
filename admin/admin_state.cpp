/*
 * Holds the values the administrator's windows share, each with its start value, and the functions
 * that size the server table or reset the state.
 */
#include "admin/admin_state.h"

namespace nimbrel::admin {

std::int16_t SelectedServer = 0;
std::int16_t IsSupervisor = 0;
std::int16_t SearchServers = -1;
std::string LoginUserName;
std::string LoginPassword;
std::int16_t LoginConfirmed = 0;
std::int16_t LastResult = 0;
// Ten letters plus 30 blanks make the fixed width of 40.
std::string SupervisorUser = std::string("SUPERVISOR").append(kSupervisorUserWidth - 10, ' ');
std::string EditObjectName;
std::vector<ServerInfoEntry> ServerInfoTable(1);

// Three servers give four records, so index 3 is valid.
void SizeServerInfoTable(std::size_t servers) { ServerInfoTable.resize(servers + 1); }

void ResetAdminStateForTests() {
    SelectedServer = 0;
    IsSupervisor = 0;
    SearchServers = -1;
    LoginUserName.clear();
    LoginPassword.clear();
    LoginConfirmed = 0;
    LastResult = 0;
    EditObjectName.clear();
    ServerInfoTable.assign(1, ServerInfoEntry{});
}

}  // namespace nimbrel::admin
