// Common ground of the network-layer tests: a private settings folder, the
// texts of every layer involved, a scripted user, fake network client,
// NetWare library and automation, and a one-server table (ALPHA) on a
// recording protocol-file channel.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/common/temp_dir.h"
#include "tests/netmgt/recording_channel.h"
#include "tests/network/fakes.h"
#include "tests/support/scripted_ui.h"

namespace nimbrel::testing {

// Installs the shared, catalogue and network texts (English bank).
void InstallNetworkTexts();

class NetworkTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A section of mavren.ini as its "Server1".. values, in order.
    std::vector<std::string> SavedList(const std::string& section) const;
    void SaveList(const std::string& section, const std::vector<std::string>& names) const;
    void OpenLog();
    std::string LogText() const;

    TempDir dir;
    ScriptedUi ui;
    FakeNetworkClient net;
    FakeNWCalls nw;
    FakeAutomation automation;
    RecordingChannel channel;
};

}  // namespace nimbrel::testing
