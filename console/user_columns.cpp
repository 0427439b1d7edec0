#include "console/user_columns.h"

#include <cstdio>

#include "common/texts.h"
#include "console/console_grid.h"

namespace nimbrel::console {

namespace {

// NW and MS name the networks and read the same in both banks.
std::string TypeText(std::int16_t type) {
    if (type == 0) return "NW";
    if (type == 1) return "MS";
    return LoadText(1783);
}

// Fields come uncut with their zero padding; a cell (and a message naming
// it) shows what lies before the first zero, as a text control would.
std::string CellText(const std::string& text) { return text.substr(0, text.find('\0')); }

}  // namespace

void SetUserGridInitializationProperties(ConsoleGrid& grid) {
    const int a = grid.FirstDataColumn();
    grid.SetColumnCount(a + 6);
    grid.SetColumnWidths({0.08, 0.30, 0.07, 0.10, 0.15, 0.30});
    const int ids[] = {1574, 1575, 1576, 1577, 1578, 1579};
    for (int i = 0; i < 6; ++i) grid.SetHeader(a + i, LoadText(ids[i]));
    // Row 0 is the header, so no user is current until a row is chosen.
    grid.SetRow(0);
}

std::string ConnectionStatusText(std::int16_t status) {
    if (status == 1) return LoadText(1781);
    if (status == 2) return LoadText(1782);
    return LoadText(1783);
}

// Fields 1 to 6 run from seconds up to the year: 30, 4, 9, 2, 3, 2001 give "Mar 2,2001  09:04:30".
// The day and year are written unchecked.
std::string LoginTimeText(const ConnectionRecord& r) {
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const int seconds = r.LoginTime[1], minutes = r.LoginTime[2], hours = r.LoginTime[3];
    const int day = r.LoginTime[4], month = r.LoginTime[5], year = r.LoginTime[6];
    // A month outside 1..12 cannot be named: the cell stays as built so far.
    if (month < 1 || month > 12) return {};
    // The Japanese bank writes the date the Japanese way rather than with English month names.
    std::string text = TextBankOffset() == kJapaneseBankOffset
                           ? std::to_string(year) + "年" + std::to_string(month) + "月" + std::to_string(day) + "日  "
                           : std::string(kMonths[month - 1]) + " " + std::to_string(day) + "," + std::to_string(year) + "  ";
    // The checks also keep each part to two digits, so the time takes 8 characters and fits the
    // buffer.
    if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59 || seconds < 0 || seconds > 59) return text;
    char time[16];
    std::snprintf(time, sizeof time, "%02d:%02d:%02d", hours, minutes, seconds);
    return text + time;
}

void AddUserToGrid(const ConnectionRecord& r, ConsoleGrid& grid, std::int32_t ownConnection) {
    const int row = grid.AddRow();
    const int a = grid.FirstDataColumn();
    ConsoleGrid::RowChange change(grid, row);
    if (grid.HasMarkColumn()) grid.SetMarkable(row);
    std::string number = std::to_string(r.ConnectionNumber);
    if (r.ConnectionNumber == ownConnection) number += " *";
    grid.SetText(row, a + kUserColumnConnection, number);
    grid.SetText(row, a + kUserColumnAddress, CellText(r.NetworkAddress));
    grid.SetText(row, a + kUserColumnType, TypeText(r.ConnectionType));
    grid.SetText(row, a + kUserColumnStatus, ConnectionStatusText(r.ConnectionStatus));
    grid.SetText(row, a + kUserColumnName, CellText(r.UserName));
    grid.SetText(row, a + kUserColumnLogin, LoginTimeText(r));
}

// Reading stops at the first character that is no digit, so a cell starting with a space or a star
// gives 0.
std::int32_t ConnectionNumberOfCell(const std::string& cell) {
    std::int64_t value = 0;
    bool any = false;
    for (char c : cell) {
        if (c < '0' || c > '9') break;
        value = value * 10 + (c - '0');
        any = true;
        // Tested after each digit, so the 64-bit value cannot overflow: 2147483647 passes,
        // 2147483648 gives 0.
        if (value > 0x7FFFFFFF) return 0;
    }
    return any ? static_cast<std::int32_t>(value) : 0;
}

}  // namespace nimbrel::console
