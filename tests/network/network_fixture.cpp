/*
 * Puts the program's global state into a known condition around each test. SetUp points the
 * settings folder at the private directory before it resets trace, server table and network state,
 * then installs the texts and enters ALPHA as server 1. TearDown repeats the resets, so that
 * nothing reaches the next test.
 */
#include "tests/network/network_fixture.h"

#include <cstdlib>

#include "common/settings.h"
#include "common/texts.h"
#include "common/trace.h"
#include "netmgt/server_table.h"
#include "network/network_state.h"

namespace nimbrel::testing {

namespace {

const TextEntry kTexts[] = {
#include "common/texts_shared.inc"
#include "netmgt/texts.inc"
#include "network/texts.inc"
};

}  // namespace

void InstallNetworkTexts() {
    ClearTextTablesForTests();
    InstallTextTable(kTexts);
    SetTextBankOffsetForTests(0);
}

void NetworkTest::SetUp() {
    ::setenv("NIMBREL_CONFIG_DIR", dir.Path().c_str(), 1);
    SetProgramIdentity(ProgramIdentity{});
    ResetTraceForTests();
    ResetServerTableForTests();
    ResetNetworkStateForTests();
    InstallNetworkTexts();
    IsWindowsNT = -1;
    NetMgt_Init_ServerStructureElement(1, "ALPHA", kProtocolSmb, true);
    ServerCount = 1;
}

void NetworkTest::TearDown() {
    ResetTraceForTests();
    ResetServerTableForTests();
    ResetNetworkStateForTests();
    ::unsetenv("NIMBREL_CONFIG_DIR");
}

// Reads Server1, Server2 and so on up to the first empty value: with Server1 and Server3 set, only
// Server1 comes back.
std::vector<std::string> NetworkTest::SavedList(const std::string& section) const {
    std::vector<std::string> out;
    for (int n = 1;; ++n) {
        std::string v = ReadSettingText(section, "Server" + std::to_string(n), "", "mavren.ini");
        if (v.empty()) return out;
        out.push_back(v);
    }
}

// Numbers the keys from 1, as SavedList expects; an empty name in the list would end its reading
// there.
void NetworkTest::SaveList(const std::string& section, const std::vector<std::string>& names) const {
    for (std::size_t n = 0; n < names.size(); ++n)
        WriteSettingText(section, "Server" + std::to_string(n + 1), names[n], "mavren.ini");
}

void NetworkTest::OpenLog() {
    // The identity has to be set before LogOpen, because LogText looks for Corvane.Log in this
    // folder.
    ProgramIdentity id;
    id.exeName = "Corvane";
    id.programFolder = dir.Path();
    SetProgramIdentity(id);
    LogOpen();
    SetLogFlag(-1);
    ASSERT_FALSE(LogPath().empty());
}

std::string NetworkTest::LogText() const { return dir.Read("Corvane.Log"); }

}  // namespace nimbrel::testing
