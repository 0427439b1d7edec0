// frmGroupList: the groups of the selected server; adds, edits and deletes
// them through frmGroupInfo.
#pragma once

#include "admin/accounts/account_list_window.h"

namespace nimbrel::admin {

class GroupListForm : public AccountListWindow {
    Q_OBJECT

public:
    // GroupList has been read by the main window before.
    explicit GroupListForm(QWidget* owner = nullptr);

    // Reads the groups again, refills the list and selects LastEditedName.
    void FormEnabled();
    // Refills the list from GroupList.
    void LoadGroupList();
    // GroupList read again, as a fill the user can stop.
    void ReadGroupList();

    void c3dAdd_Click() override;
    void c3dEdit_Click() override;
    void c3dDel_Click() override;

private:
    void ShowGroupInfo();
};

}  // namespace nimbrel::admin
