// Small helpers shared by every program: busy state, status line, pause,
// byte fields of wire records, the two name sorts, operating-system queries.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace nimbrel {

// Busy state (hourglass and mouse capture) through the UI interface.
bool BusyFlag();
void EnterBusy();
void LeaveBusy();

void ShowStatus(const std::string& text);
void Wait(int seconds);

// Fixed byte fields of wire records, through the wire code page.
void TextToBytes(std::span<std::uint8_t> field, const std::string& text);
std::string BytesToText(std::span<const std::uint8_t> field);
std::string TextBeforeZero(const std::string& text);
std::string TextThroughZero(const std::string& text);

// Sort the first count entries (index 0 holds entry 1) ascending by
// code points, the first of equal names staying first.
void SortNames(std::vector<std::string>& names, int count);
void SortNamesWithIds(std::vector<std::string>& names, std::vector<std::int32_t>& ids, int count);

// Operating-system queries of the connection layer, on their stand-ins.
int GetPlatformId();
int ReadRegistryValue(const std::string& keyPath, const std::string& valueName, std::string& value);
int GetPrimaryNetwork(bool ntFlag);

}  // namespace nimbrel
