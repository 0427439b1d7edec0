// frmUserList: the users of the selected server; adds, edits and deletes
// them through frmUserInfo.
#pragma once

#include "admin/accounts/account_list_window.h"

namespace nimbrel::admin {

class UserListForm : public AccountListWindow {
    Q_OBJECT

public:
    explicit UserListForm(QWidget* owner = nullptr);

    // Reads the users again, refills the list and selects LastEditedName.
    void FormEnabled();
    // Refills the list from the server.
    void LoadUserList();

    void c3dAdd_Click() override;
    void c3dEdit_Click() override;
    void c3dDel_Click() override;

private:
    void ShowUserInfo();
};

}  // namespace nimbrel::admin
