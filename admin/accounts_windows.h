// Where the user and group windows join the main window. The toolbar's
// Users and Groups buttons call these, in the busy state, with the selected
// server in SelectedServer (and, for groups, GroupList already filled by
// NetMgt_GetGroupList). Each shows its list window modally over `owner`.
#pragma once

class QWidget;

namespace nimbrel::admin {

// frmUserList for SelectedServer.
void ShowUserListWindow(QWidget* owner);
// frmGroupList for SelectedServer.
void ShowGroupListWindow(QWidget* owner);

}  // namespace nimbrel::admin
