// The columns of a users grid (GridUsers, and the users popup of a volume):
// header, widths and one row per connection record.
#pragma once

#include <cstdint>
#include <string>

#include "netmgt/connection_requests.h"

namespace nimbrel::console {

class ConsoleGrid;

// Data columns counted from the first data column of the grid.
inline constexpr int kUserColumnConnection = 0;
inline constexpr int kUserColumnAddress = 1;
inline constexpr int kUserColumnType = 2;
inline constexpr int kUserColumnStatus = 3;
inline constexpr int kUserColumnName = 4;
inline constexpr int kUserColumnLogin = 5;

// Header texts and widths; a grid without mark column has its six columns from 0.
void SetUserGridInitializationProperties(ConsoleGrid& grid);
// Appends one row; the own connection's number is followed by " *".
void AddUserToGrid(const ConnectionRecord& record, ConsoleGrid& grid, std::int32_t ownConnection);

// The status column in the bank's words: "Super", "User", "UK" (unknown).
std::string ConnectionStatusText(std::int16_t status);
// "Jan 15,1998  10:05:07" ("1998年1月15日  10:05:07" under the Japanese bank);
// empty or partial when the fields are out of range.
std::string LoginTimeText(const ConnectionRecord& record);
// The number part of a connection cell ("12 *" gives 12); 0 when there is none.
std::int32_t ConnectionNumberOfCell(const std::string& cell);

}  // namespace nimbrel::console
