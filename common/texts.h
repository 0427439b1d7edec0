// Localized texts: an English bank under each id and a Japanese bank at
// id + 4096, compiled into each program from its texts.inc files.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace nimbrel {

struct TextEntry {
    int id;
    const char* text;
};

constexpr int kJapaneseBankOffset = 4096;

// Shared texts the layers and the programs name.
constexpr int kTextPleaseWait = 283;
constexpr int kTextVersion = 284;  // " - Version " after a program's name
// Find, copy and export of lists (common/qt/list_tools).
constexpr int kTextCopy = 285;
constexpr int kTextExport = 286;
constexpr int kTextFind = 287;
constexpr int kTextCsvFiles = 288;
constexpr int kTextExportFailed = 289;
// Titles of the destructive questions: the console's and the administrator's.
constexpr int kTextAreYouSure = 290;
constexpr int kTextAreYouSureQuestion = 291;

// Installs a program's table (not copied: it must outlive every lookup).
// Several tables may be installed; a later one wins for the same id.
void InstallTextTable(std::span<const TextEntry> table);
void ClearTextTablesForTests();
// Changes whenever a table is installed or the tables are cleared: texts
// kept by a caller (a table of words) are still the bank's while it stays.
unsigned TextTablesGeneration();

int TextBankOffset();
void SetTextBankOffsetForTests(int offset);
// Language id of the user's locale: ja_JP gives 1041, en_US 1033, en_GB 2057.
int GetUserDefaultLangID();
void SelectTextBank();

// Text of id in the chosen bank; an unknown id gives an empty text.
std::string LoadText(int id);
// Placeholders "|1", "|2" ... replaced pair by pair, left to right; an
// inserted value is never scanned again.
std::string LoadText(int id, std::initializer_list<std::pair<std::string_view, std::string>> pairs);
std::string ReplacePlaceholders(std::string text,
                                std::initializer_list<std::pair<std::string_view, std::string>> pairs);

std::string FormatUpTime(std::int32_t milliseconds);

}  // namespace nimbrel
