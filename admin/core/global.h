// Module Global of the administrator, the part the user and group windows
// use: what the list windows hand to the information windows, and the three
// list procedures. The program's other shared values (SelectedServer,
// IsSupervisor, LastResult, SupervisorUser, EditObjectName) are in
// admin/admin_state.h. Plain C++: the list procedures work on ListBox, which
// the windows implement with their widgets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "admin/admin_state.h"

namespace nimbrel::admin {

// Handed from a list window to its information window (with EditObjectName).
extern std::int16_t AddMode;
extern std::string EditHomeDirectory;
// An object was created: the list reloads when the information window closes.
extern std::int16_t ListChanged;
extern std::string LastEditedName;

// Back to the start state, admin_state.h's values too (tests).
void ResetGlobals();

// A list box as the list procedures see it: items in display order, each
// selected or not. A sorted list keeps itself sorted as items are added.
class ListBox {
public:
    virtual ~ListBox() = default;
    virtual std::string Name() const = 0;  // the control's name, for the trace
    virtual int Count() const = 0;
    virtual std::string Item(int index) const = 0;  // 0-based
    virtual bool Selected(int index) const = 0;
    virtual void Clear() = 0;
    virtual void Add(const std::string& text) = 0;
};

// Index of the first item equal to text (exact, case kept), -1 when none.
std::int16_t FindListItem(const ListBox& list, const std::string& text);
// Whether name is one of the first count entries, each compared without its
// trailing blanks. False for a count of 0 or less.
bool IsInNameList(const std::vector<std::string>& list, int count, const std::string& name);
// The selected items of source go to target, in order; source keeps the others.
void ListTransfer(ListBox& source, ListBox& target);

// Text up to its first zero character (all of it when there is none): what a
// list box or text box shows of a name that still carries its zero.
std::string CutAtZero(const std::string& text);
// Leading and trailing blanks removed.
std::string TrimBlanks(const std::string& text);

}  // namespace nimbrel::admin
