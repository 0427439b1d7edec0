// The user and group lists opened from the main window's toolbar.
#include "admin/accounts_windows.h"

#include "admin/accounts/group_list.h"
#include "admin/accounts/user_list.h"
#include "admin/modal.h"
#include "common/error.h"
#include "common/trace.h"
#include "netmgt/objects_lists.h"

namespace nimbrel::admin {

void ShowUserListWindow(QWidget* owner) {
    const std::int16_t depth = TraceDepth();
    try {
        // The administrator shows each user's home directory.
        UserListReadsHomeDirectories = true;
        UserListForm list(owner);
        ExecModal(list);
    } catch (const RaisedError& e) {
        ReportError(depth, e.Number(), e.Source(), e.Description());
    }
}

void ShowGroupListWindow(QWidget* owner) {
    const std::int16_t depth = TraceDepth();
    try {
        UserListReadsHomeDirectories = true;
        GroupListForm list(owner);
        ExecModal(list);
    } catch (const RaisedError& e) {
        ReportError(depth, e.Number(), e.Source(), e.Description());
    }
}

}  // namespace nimbrel::admin
