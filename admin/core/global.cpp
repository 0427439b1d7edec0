/*
 * Keeps the state the list and information windows hand to each other, and the list and text
 * helpers they use. The list procedures reach a list only through the ListBox interface, so they
 * run without widgets.
 */
#include "admin/core/global.h"

#include <algorithm>

#include "common/trace.h"
#include "netmgt/objects_names.h"

namespace nimbrel::admin {

std::int16_t SelectedServer = 0;
std::int16_t IsSupervisor = 0;
std::int16_t LastResult = 0;
std::string SupervisorUser = FixedText("SUPERVISOR", kSupervisorUserWidth);
std::int16_t AddMode = 0;
std::string EditObjectName;
std::string EditHomeDirectory;
std::int16_t ListChanged = 0;
std::string LastEditedName;

void ResetGlobals() {
    SelectedServer = 0;
    IsSupervisor = 0;
    LastResult = 0;
    SupervisorUser = FixedText("SUPERVISOR", kSupervisorUserWidth);
    AddMode = 0;
    EditObjectName.clear();
    EditHomeDirectory.clear();
    ListChanged = 0;
    LastEditedName.clear();
}

std::int16_t FindListItem(const ListBox& list, const std::string& text) {
    const int n = list.Count();
    for (int i = 0; i < n; ++i)
        if (list.Item(i) == text) return static_cast<std::int16_t>(i);
    return -1;
}

// Only the entries lose their trailing blanks; a name passed with trailing blanks never matches.
bool IsInNameList(const std::vector<std::string>& list, int count, const std::string& name) {
    if (count <= 0) return false;
    // The count may exceed the entries present, so the smaller of the two bounds the loop.
    const int n = std::min<int>(count, static_cast<int>(list.size()));
    for (int i = 0; i < n; ++i)
        if (TrimTrailingBlanks(list[i]) == name) return true;
    return false;
}

void ListTransfer(ListBox& source, ListBox& target) {
    TraceScope trace("Global", "ListTransfer, From: " + source.Name() + "   To: " + target.Name());
    const int n = source.Count();
    if (n == 0) return;
    // Unselected items are set aside because the source is emptied and refilled as a whole: A, B,
    // C with B selected leaves A, C and adds B to the target. Clearing also drops the selection,
    // so it is read first.
    std::vector<std::string> kept;
    for (int i = 0; i < n; ++i) {
        if (source.Selected(i)) target.Add(source.Item(i));
        else kept.push_back(source.Item(i));
    }
    source.Clear();
    for (const auto& item : kept) source.Add(item);
}

std::string CutAtZero(const std::string& text) {
    const std::size_t z = text.find('\0');
    return z == std::string::npos ? text : text.substr(0, z);
}

std::string TrimBlanks(const std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    // Text of blanks alone ends here, before the length is worked out.
    if (first == std::string::npos) return {};
    // For two blanks, AB and one blank, first is 2 and last is 3, giving length 2.
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace nimbrel::admin
