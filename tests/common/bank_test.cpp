// Every program's table of texts: the Japanese bank holds a Japanese text for
// each English one, with the same placeholders; only names and numbers may
// stay as they are, and each of those is listed with its reason.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <map>
#include <sstream>
#include <regex>
#include <set>
#include <span>
#include <string>

#include "admin/help_window.h"
#include "admin/texts_table.h"
#include "common/texts.h"
#include "console/texts_table.h"
#include "console/user_columns.h"
#include "ipsetter/texts_table.h"

namespace nimbrel {
namespace {

// An id listed here skips only the two checks that its Japanese text differs from the English and
// holds non-ASCII characters. It still needs a Japanese entry with the same placeholders.
struct Allowed {
    int id;
    const char* reason;
};
const Allowed kAllowed[] = {
    {256, "OK is the word on Japanese buttons too"},
    {1563, "TCP/IP is a protocol name"},
    {1566, "Web is the protocol's name"},
    {1567, "Microsoft names the network by its maker"},
    {1571, "IPX is a protocol name"},
    {1572, "NetWare is a product name"},
};

bool IsAllowed(int id) {
    for (const auto& a : kAllowed)
        if (a.id == id) return true;
    return false;
}

// Every byte of a multi-byte UTF-8 character is 0x80 or above, so one such byte is enough. The
// loop variable must be unsigned: where plain char is signed, those bytes are negative and the
// comparison would never hold.
bool HasNonAscii(const std::string& s) {
    for (unsigned char c : s)
        if (c >= 0x80) return true;
    return false;
}

std::multiset<std::string> Placeholders(const std::string& s) {
    // Matches a bar and exactly one digit, so "|12" counts as "|1" followed by a plain 2.
    static const std::regex kPlaceholder(R"(\|[0-9])");
    // A multiset ignores order but keeps counts: a translation may put |2 before |1, but one that
    // uses |1 once where the English uses it twice is reported.
    std::multiset<std::string> found;
    for (auto it = std::sregex_iterator(s.begin(), s.end(), kPlaceholder); it != std::sregex_iterator(); ++it)
        found.insert(it->str());
    return found;
}

// The table is held as a function, so it is fetched when the test runs and not while the suite is
// being registered.
struct Program {
    const char* name;
    std::span<const TextEntry> (*table)();
};

class JapaneseBank : public ::testing::TestWithParam<Program> {};

TEST_P(JapaneseBank, EveryTextIsTranslatedExceptNamesAndNumbers) {
    std::map<int, std::string> english, japanese;
    // One table carries both banks. Subtracting the offset from a Japanese id gives the id of its
    // English twin, so the two maps can be compared key by key.
    for (const auto& e : GetParam().table())
        (e.id < kJapaneseBankOffset ? english[e.id] : japanese[e.id - kJapaneseBankOffset]) = e.text;
    // With no English texts the loop below would check nothing and pass.
    ASSERT_FALSE(english.empty());
    for (const auto& [id, text] : english) {
        auto it = japanese.find(id);
        // This must be an ASSERT, because the iterator is dereferenced on the next line.
        ASSERT_NE(it, japanese.end()) << GetParam().name << " has no Japanese text for " << id << " \"" << text << "\"";
        EXPECT_EQ(Placeholders(it->second), Placeholders(text)) << GetParam().name << " " << id;
        if (IsAllowed(id)) continue;
        EXPECT_NE(it->second, text) << GetParam().name << " " << id << " is English in the Japanese bank";
        // Catches a text that was reworded but is still plain ASCII, which the inequality above
        // lets through.
        EXPECT_TRUE(HasNonAscii(it->second)) << GetParam().name << " " << id << " \"" << it->second << "\"";
    }
    for (const auto& [id, text] : japanese)
        EXPECT_TRUE(english.count(id)) << GetParam().name << " Japanese text " << id << " has no English twin";
}

INSTANTIATE_TEST_SUITE_P(Programs, JapaneseBank,
                         ::testing::Values(Program{"Quillon", &admin::QuillonTexts},
                                           Program{"Corvane", &console::CorvaneTexts},
                                           Program{"Tarlow", &ipsetter::TarlowTexts}),
                         [](const auto& info) { return std::string(info.param.name); });

// Dates in the grids carry no English month name under the Japanese bank.
TEST(GridValues, LoginTimeFollowsTheBank) {
    // The first two cases pass the same time to both banks, so only the wording and order of the
    // date may differ: slots 4 to 6 hold 5, 1, 2026 and give "Jan 5,2026" or "2026年1月5日".
    struct Case {
        int bank;
        std::array<std::int16_t, 7> time;  // -, seconds, minutes, hours, day, month, year
        const char* text;
    } cases[] = {
        {0, {0, 40, 12, 8, 5, 1, 2026}, "Jan 5,2026  08:12:40"},
        {kJapaneseBankOffset, {0, 40, 12, 8, 5, 1, 2026}, "2026年1月5日  08:12:40"},
        {kJapaneseBankOffset, {0, 7, 5, 23, 31, 12, 1998}, "1998年12月31日  23:05:07"},
        {kJapaneseBankOffset, {0, 0, 0, 24, 1, 2, 2000}, "2000年2月1日  "},  // hour out of range: date only
        {kJapaneseBankOffset, {0, 0, 0, 0, 1, 13, 2000}, ""},                // month out of range
    };
    for (const auto& c : cases) {
        SetTextBankOffsetForTests(c.bank);
        ConnectionRecord r;
        r.LoginTime = c.time;
        EXPECT_EQ(console::LoginTimeText(r), c.text) << c.bank;
    }
    // The offset outlives the test, so it goes back to English for the tests that follow. The
    // checks in the loop are EXPECTs, so a failed case still reaches this line.
    SetTextBankOffsetForTests(0);
}

// The users grid's status words are the bank's; the network types are names.
TEST(GridValues, ConnectionStatusFollowsTheBank) {
    // Tables stay installed until cleared, so the test starts from none and has Corvane's alone to
    // look words up in.
    ClearTextTablesForTests();
    InstallTextTable(console::CorvaneTexts());
    struct Case {
        int bank;
        std::int16_t status;
        const char* text;
    } cases[] = {
        {0, 1, "Super"},
        {0, 2, "User"},
        {0, 7, "UK"},
        {kJapaneseBankOffset, 1, "管理者"},
        {kJapaneseBankOffset, 2, "ユーザ"},
        {kJapaneseBankOffset, 0, "不明"},
    };
    for (const auto& c : cases) {
        SetTextBankOffsetForTests(c.bank);
        EXPECT_EQ(console::ConnectionStatusText(c.status), c.text) << c.bank << " " << c.status;
    }
    SetTextBankOffsetForTests(0);
    ClearTextTablesForTests();
}

// Quillon's help is chosen by the bank, and the Japanese page is written in Japanese.
TEST(HelpPages, TheBankChoosesThePage) {
    struct Case {
        int bank;
        const char* file;
        const char* language;
    } cases[] = {{0, "quillon.html", "<h1>Quillon, the"}, {kJapaneseBankOffset, "quillon-ja.html", "lang=\"ja\""}};
    for (const auto& c : cases) {
        SetTextBankOffsetForTests(c.bank);
        const std::string path = admin::HelpFilePath(NIMBREL_PROGRAM_FOLDER);
        // If the path has no slash, rfind gives npos, adding 1 wraps to 0, and the whole path is
        // compared.
        EXPECT_EQ(path.substr(path.rfind('/') + 1), c.file) << path;
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        // A page that cannot be opened leaves the text empty, so a missing file fails here as
        // well.
        EXPECT_NE(text.str().find(c.language), std::string::npos) << path;
    }
    SetTextBankOffsetForTests(0);
}

}  // namespace
}  // namespace nimbrel
