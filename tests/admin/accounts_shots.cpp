// Pictures of the user, group and trustee windows for a look by eye: run
// under a display (xvfb-run -a accounts_shots DIR) and open DIR/*.png. Both
// text banks; the server is the in-process ALPHA of AccountsWorld.
#include <QApplication>
#include <QListWidget>
#include <QTabWidget>

#include <cstdio>
#include <string>

#include "admin/accounts/group_info.h"
#include "admin/accounts/group_list.h"
#include "admin/accounts/trustee_grid.h"
#include "admin/accounts/user_info.h"
#include "admin/accounts/user_list.h"
#include "admin/core/global.h"
#include "admin/texts_table.h"
#include "common/texts.h"
#include "netmgt/objects_accounts.h"
#include "netmgt/objects_lists.h"
#include "netmgt/objects_trustees.h"
#include "netmgt/server_table.h"
#include "tests/admin/accounts_world.h"

using namespace nimbrel;
using namespace nimbrel::admin;

namespace {

// Events are processed between show and grab so that pending layout and painting are done. A
// failed write is reported and the run goes on.
void Save(QWidget& window, const std::string& path) {
    window.show();
    QApplication::processEvents();
    if (!window.grab().save(QString::fromStdString(path))) std::fprintf(stderr, "cannot write %s\n", path.c_str());
}

// Serves both the user and the group window, so both must name their tab widget "tabUserInfo".
// Hidden tabs are skipped but keep their number: with tab 1 hidden the files end in -tab0 and
// -tab2.
void Tabs(QWidget& window, const std::string& prefix) {
    auto* tabs = window.findChild<QTabWidget*>("tabUserInfo");
    for (int t = 0; t < tabs->count(); ++t) {
        if (!tabs->isTabVisible(t)) continue;
        tabs->setCurrentIndex(t);
        Save(window, prefix + "-tab" + std::to_string(t) + ".png");
    }
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const std::string out = argc > 1 ? argv[1] : ".";
    InstallTextTable(QuillonTexts());
    for (int bank : {0, kJapaneseBankOffset}) {
        SetTextBankOffsetForTests(bank);
        // With DIR "out", bank 0 gives "out/en-user-list.png" and the other bank
        // "out/ja-user-list.png".
        const std::string b = out + (bank ? "/ja-" : "/en-");
        testing::AccountsWorld world;
        world.Start();
        ServerStructure[1].UserName = "SUPERVISOR";
        IsSupervisor = -1;
        UserListReadsHomeDirectories = true;
        // Added before the windows open, so JOE and STAFF have trustee entries to show.
        NetMgtAddTrusteeToObject(1, world.Id("JOE", kObjectTypeUser), "SYS\\", 3);
        NetMgtAddTrusteeToObject(1, world.Id("STAFF", kObjectTypeGroup), "CDROM1\\", 69);
        {
            UserListForm users;
            users.List()->setCurrentRow(3);
            Save(users, b + "user-list.png");
            // List rows count from 0 and UserList from 1, so row 3 selected above is entry 4. The
            // info window gets no user as an argument; the name, home directory and mode are set
            // in globals before it is built.
            EditObjectName = UserList[4].Name;  // JOE
            EditHomeDirectory = UserList[4].HomeDirectory;
            AddMode = 0;
            UserInfoForm info(&users, &users);
            Tabs(info, b + "user-info");
            // Tabs leaves the last visible tab current, so that is the page in this picture.
            info.Grid()->grdTrustee_Click(3, 2);
            Save(info, b + "trustee-grid-clicked.png");
            // -1 opens the window for a new user, 0 for an existing one.
            AddMode = -1;
            UserInfoForm add(&users, &users);
            Save(add, b + "user-new.png");
        }
        {
            NetMgt_GetGroupList(SelectedServer);
            GroupListForm groups;
            Save(groups, b + "group-list.png");
            EditObjectName = GroupList[2];  // STAFF
            AddMode = 0;
            GroupInfoForm info(&groups, &groups);
            Tabs(info, b + "group-info");
        }
        // Without supervisor rights: only the inactive buttons.
        world.LoginAs("JOE");
        // Set by hand after the login, before the list window is built, as -1 was for SUPERVISOR.
        IsSupervisor = 0;
        {
            UserListForm users;
            Save(users, b + "user-list-not-supervisor.png");
        }
        // The windows lived in the blocks above, so they are destroyed before the world stops.
        world.Stop();
    }
    return 0;
}
