// The user and group windows come with the accounts work (admin/README.md);
// until then the buttons open nothing.
#include "admin/accounts_windows.h"

namespace nimbrel::admin {

void ShowUserListWindow(QWidget*) {}
void ShowGroupListWindow(QWidget*) {}

}  // namespace nimbrel::admin
