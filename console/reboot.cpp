// The reboot button of frmRemoteConsole.
#include <QLabel>

#include "common/helpers.h"
#include "common/texts.h"
#include "common/ui.h"
#include "console/handler.h"
#include "console/remote_console_form.h"
#include "netmgt/server_requests.h"
#include "netmgt/server_table.h"
#include "network/connect.h"
#include "network/workstation_connection.h"

namespace nimbrel::console {

// Asks, counts the users again, sends the request, then disconnects and closes the window. Each
// return before the unload leaves the console open.
void RemoteConsoleForm::c3dReboot_Click() {
    EnterBusy();
    RunHandler(kFormName, "c3dReboot_Click", [this] {
        // Looked up only while unknown; a number found here is kept for the next click.
        if (UserConnectionID <= 0) {
            UserConnectionID = FindWorkstationConnection(1);
            if (UserConnectionID <= 0) {
                Ui().MessageBox(LoadText(1612), kStyleExclamation, "");
                return;
            }
        }
        ServerStructureElement& server = ServerStructure[1];
        // The impact as the window last read it; the question asks no transfer of its own.
        const QLabel* shown = InfoLabel("lblConnectedUsers");
        const std::string question = LoadText(1613, {{"|1", server.ServerName}}) + "\n" +
                                     LoadText(1704, {{"|1", shown ? shown->text().toStdString() : "0"}});
        if (Ui().MessageBox(question, kStyleQuestionYesNo | kStyleDefaultSecond, LoadText(kTextAreYouSure)) != kAnswerYes) return;
        // Reads the server again, as users may have come while the question stood open. A count of
        // 1 goes on, 2 stops.
        RemoteConsoleFillServerInfo();
        const QLabel* connected = InfoLabel("lblConnectedUsers");
        if (connected && connected->text().toInt() > 1) {
            Ui().MessageBox(LoadText(1614), kStyleInformation, "");
            return;
        }
        Ui().MessageBox(LoadText(1615), kStyleInformation, "");
        std::int16_t state = 2;
        std::int32_t id = UserConnectionID;
        const std::int16_t result = NetMgtRemoteConsole(1, id, state);
        if (result != 0) {
            Ui().MessageBox(LoadText(1617) + "\n" + LoadText(1851, {{"|1", std::to_string(result)}}), kStyleExclamation,
                            "");
            return;
        }
        // A failed disconnect is only reported: the window closes either way, but Status is
        // cleared only on success.
        if (NetMgtDisconnect(1, server.ServerName, server.ConnectionHandle, -1) != 0)
            Ui().MessageBox(LoadText(1616), kStyleExclamation, "");
        else
            server.Status = 0;
        // Busy is lifted for the unload because ConsoleTerminate puts off deleting the window
        // while BusyFlag is set. It is entered again to match the clean-up's LeaveBusy, which
        // captures nothing of the window.
        LeaveBusy();
        Unload();
        EnterBusy();
    }, [] { LeaveBusy(); });
}

}  // namespace nimbrel::console
