// What the user list and the group list share: the toolbar of Add, Edit and
// Delete (each an active member 1 and an inactive look, member 0) and Close,
// the sorted list with several selectable names, and the server line. Each
// list row remembers its 1-based entry of UserList / GroupList.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

class QAction;
class QLabel;
class QLineEdit;
class QListWidget;
class QToolButton;

namespace nimbrel::admin {

class AccountListWindow : public QDialog {
    Q_OBJECT

public:
    // Entry of the list's table (1-based) behind a row, 0 for none.
    int EntryOfRow(int row) const;
    // Rows that are selected and shown (the find box hides the others), in list order.
    std::vector<int> SelectedRows() const;
    QListWidget* List() const { return list_; }
    QLineEdit* FilterBox() const { return filter_; }

protected:
    // objectNames: the window, the list's label, the list.
    AccountListWindow(QWidget* owner, const char* windowName, const char* labelName, const char* listName);

    // Refills the list with names[1 .. count], trimmed, skipping blank ones;
    // the current and selected names and the scroll place stay where they were.
    void FillList(const std::vector<std::string>& names, int count);
    // After the captions: names for screen readers, the smallest size, the remembered place.
    void FinishLayout();
    // Shows an information window over the list. While it is open the list's
    // keys are off, so the Enter that closes it never edits the next row too.
    void OpenInformation(QDialog& information);
    // Active members shown when there are entries and the login is a supervisor.
    void ShowMembers(bool haveEntries);
    void SetCurrentRow(int row);
    // The owner's server line, copied at load.
    void CopyServerInfo(QWidget* owner);

    virtual void c3dAdd_Click() = 0;
    virtual void c3dEdit_Click() = 0;
    virtual void c3dDel_Click() = 0;
    void c3dClose_Click();

    QToolButton* c3dAdd_[2] = {};
    QToolButton* c3dEdit_[2] = {};
    QToolButton* c3dDel_[2] = {};
    QToolButton* c3dClose_ = nullptr;
    QLabel* label_ = nullptr;
    QListWidget* list_ = nullptr;
    QLabel* lblServerInfo_ = nullptr;
    QLineEdit* filter_ = nullptr;
    QAction* editAction_ = nullptr;
    QAction* deleteAction_ = nullptr;

private:
    void BuildControls(const char* labelName, const char* listName);
};

// " 3" for 3, "-3" for -3: the number form that keeps a place for the sign.
std::string SignedCount(int count);

}  // namespace nimbrel::admin
