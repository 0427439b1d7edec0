// frmUserInfo: one user on four tabs (Info, Login Script, Groups, Trustee).
// In add mode it creates the user with a home directory and then turns into
// the edit window of that user; OK writes the full name, the supervisor
// equivalence, the groups (when their tab was shown) and the trustee rights.
#pragma once

#include <QDialog>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "admin/core/netware_calls.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace nimbrel::admin {

class AccountListWindow;
class MemberLists;
class TrusteeGridWidget;

class UserInfoForm : public QDialog {
    Q_OBJECT

public:
    // userList: the list window whose names tell whether a user exists.
    UserInfoForm(QWidget* owner, AccountListWindow* userList);
    ~UserInfoForm() override;

    void LoadUserInfo(const std::string& name, const std::string& homeDirectory);

    void txtUserName_LostFocus();
    void c3dCreate_Click();
    void c3dPassword_Click();
    void tabUserInfo_TabActivate(int tab);
    void cmdOk_Click();
    void cmdCancel_Click();

    bool IsAddMode() const { return addMode_ != 0; }
    bool GroupsChanged() const { return groupsChanged_ != 0; }
    TrusteeGridWidget* Grid() const { return grdTrustee_; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void PutCaptions();
    void EnterAddMode();

    AccountListWindow* userList_;
    std::int16_t addMode_ = 0;
    bool placeRemembered_ = false;
    std::int16_t groupsChanged_ = 0;
    int helpTopic_ = 0;

    QTabWidget* tabUserInfo_ = nullptr;
    QLabel* lblUserName_ = nullptr;
    QLineEdit* txtUserName_ = nullptr;
    QLabel* lblPathToCreate_ = nullptr;
    QLineEdit* txtPath_ = nullptr;
    QLabel* lblFullName_ = nullptr;
    QLineEdit* txtFullName_ = nullptr;
    QCheckBox* chkSupervisor_ = nullptr;
    QPushButton* c3dCreate_ = nullptr;
    QPushButton* c3dPassword_ = nullptr;
    QPlainTextEdit* txtLoginScript_ = nullptr;
    MemberLists* groups_ = nullptr;
    TrusteeGridWidget* grdTrustee_ = nullptr;
    QPushButton* cmdOk_ = nullptr;
    QPushButton* cmdCancel_ = nullptr;
    // As loaded, to tell what OK changes.
    std::string loadedFullName_;
    bool loadedSupervisor_ = false;
    std::vector<std::string> loadedGroups_;
};

// The message for a save that stopped half-way: which of the window's
// changes reached the server and which did not, or "" when none was lost.
// trusteeWritten: set when the trustee grid was changed, true once its rights
// were all written.
std::string PartialSaveMessage(const std::string& objectName, bool ofGroup, const SaveChanges& changes,
                               std::optional<bool> trusteeWritten);

}  // namespace nimbrel::admin
