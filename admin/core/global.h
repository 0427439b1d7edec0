// Shared values of the administrator and the module Global: the selected
// server, the outcome of the last request, what the list windows hand to the
// information windows, and the three list procedures. Plain C++: the list
// procedures work on ListBox, which the windows implement with their widgets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace nimbrel::admin {

// Index of the selected server in the server table, 0 = none.
extern std::int16_t SelectedServer;
// The selected server's login has supervisor rights (-1), else 0.
extern std::int16_t IsSupervisor;
// Result of the last request an administrator procedure sent.
extern std::int16_t LastResult;
// "SUPERVISOR", blank-padded to 40 characters.
extern std::string SupervisorUser;
constexpr std::size_t kSupervisorUserWidth = 40;

// Handed from a list window to its information window.
extern std::int16_t AddMode;
extern std::string EditObjectName;
extern std::string EditHomeDirectory;
// An object was created: the list reloads when the information window closes.
extern std::int16_t ListChanged;
extern std::string LastEditedName;

// Back to the start state (tests, and the main window's load).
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
