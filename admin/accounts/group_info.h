// frmGroupInfo: one group on three tabs (Info, Member List, Trustee). In add
// mode it creates the group and then turns into the edit window of that
// group; OK rewrites the full name, the whole membership and the trustee
// rights that changed.
#pragma once

#include <QDialog>

#include <cstdint>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace nimbrel::admin {

class AccountListWindow;
class MemberLists;
class TrusteeGridWidget;

class GroupInfoForm : public QDialog {
    Q_OBJECT

public:
    // groupList: the list window whose names tell whether a group exists.
    GroupInfoForm(QWidget* owner, AccountListWindow* groupList);
    ~GroupInfoForm() override;

    void LoadGroupInfo(const std::string& name);

    void c3dCreate_Click();
    void tabUserInfo_TabActivate(int tab);
    void cmdOk_Click();
    void CmdCancel_Click();

    bool IsAddMode() const { return addMode_ != 0; }
    TrusteeGridWidget* Grid() const { return grdTrustee_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildControls();
    void PutCaptions();
    void EnterAddMode();

    AccountListWindow* groupList_;
    std::int16_t addMode_ = 0;
    bool placeRemembered_ = false;

    QTabWidget* tabUserInfo_ = nullptr;
    QLabel* lblGroupName_ = nullptr;
    QLineEdit* txtGroupName_ = nullptr;
    QLabel* lblFullName_ = nullptr;
    QLineEdit* txtFullName_ = nullptr;
    QLabel* lblGroupID_ = nullptr;
    QLineEdit* txtGroupID_ = nullptr;
    QPushButton* c3dCreate_ = nullptr;
    MemberLists* members_ = nullptr;
    TrusteeGridWidget* grdTrustee_ = nullptr;
    QPushButton* cmdOk_ = nullptr;
    QPushButton* CmdCancel_ = nullptr;
    // As loaded, to tell what OK changes.
    std::string loadedFullName_;
    std::vector<std::string> loadedMembers_;
};

}  // namespace nimbrel::admin
