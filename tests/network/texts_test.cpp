#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <string>

#include "common/texts.h"

namespace nimbrel::testing {
namespace {

const TextEntry kNetworkTexts[] = {
#include "network/texts.inc"
};

std::multiset<std::string> Placeholders(const std::string& text) {
    std::multiset<std::string> out;
    static const std::regex placeholder(R"(\|[0-9])");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), placeholder); it != std::sregex_iterator(); ++it)
        out.insert(it->str());
    return out;
}

// Every English text has its Japanese twin with the same placeholders and
// line breaks, and nothing else lives in the Japanese bank.
TEST(NetworkTexts, BothBanksMatch) {
    std::map<int, std::string> english, japanese;
    for (const auto& e : kNetworkTexts) (e.id < kJapaneseBankOffset ? english : japanese)[e.id] = e.text;
    EXPECT_EQ(english.size(), japanese.size());
    for (const auto& [id, text] : english) {
        auto it = japanese.find(id + kJapaneseBankOffset);
        ASSERT_NE(it, japanese.end()) << id;
        EXPECT_EQ(Placeholders(text), Placeholders(it->second)) << id;
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), std::count(it->second.begin(), it->second.end(), '\n'))
            << id;
        EXPECT_TRUE(id >= 1792 && id <= 1836) << id;
    }
}

}  // namespace
}  // namespace nimbrel::testing
