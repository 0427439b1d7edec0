// Common ground of the request tests: a table with one server (ALPHA) whose
// protocol file is open on a recording channel, the texts of this layer, a
// scripted user, and a private folder for the log and the settings.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>

#include "common/bytes.h"
#include "tests/common/temp_dir.h"
#include "tests/netmgt/recording_channel.h"
#include "tests/support/scripted_ui.h"

namespace nimbrel::testing {

// "DE A3 00 00" -> bytes.
Bytes Hex(const std::string& hex);
// A record of `size` zero bytes with the given pieces laid over it.
Bytes Rec(std::size_t size, std::initializer_list<std::pair<std::size_t, Bytes>> pieces);
// The bytes of an ASCII text, without a terminating zero.
Bytes Ascii(const std::string& text);

class NetMgtTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Opens the log in the private folder with the flag on (so LogLine writes).
    void OpenLog();
    std::string LogText() const;

    // Index 1 closed (ProtocolHandle 0).
    void CloseServer();

    TempDir dir;
    RecordingChannel channel;
    ScriptedUi ui;
    std::int16_t server = 1;
};

}  // namespace nimbrel::testing
