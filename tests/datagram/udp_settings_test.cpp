/*
 * Checks where ReadDatagramSettings takes the port and broadcast address from: built-in defaults,
 * then the ini file, then environment variables, each overriding the one before. Both tests run in
 * a fixture that points the configuration at a temporary directory.
 */
#include "platform/udp_settings.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "tests/common/temp_dir.h"

namespace p = nimbrel::platform;

namespace {

class DatagramSettings : public ::testing::Test {
protected:
    // Clears both variables so that values set on the host cannot reach a test.
    void SetUp() override {
        ::setenv("NIMBREL_CONFIG_DIR", dir.Path().c_str(), 1);
        ::unsetenv("NIMBREL_DATAGRAM_PORT");
        ::unsetenv("NIMBREL_BROADCAST_ADDRESS");
    }
    // The environment belongs to the whole process, so it is cleared again for the tests that
    // follow.
    void TearDown() override {
        ::unsetenv("NIMBREL_CONFIG_DIR");
        ::unsetenv("NIMBREL_DATAGRAM_PORT");
        ::unsetenv("NIMBREL_BROADCAST_ADDRESS");
    }
    nimbrel::testing::TempDir dir;
};

}  // namespace

TEST_F(DatagramSettings, DefaultsThenFileThenEnvironment) {
    p::DatagramSettings s = p::ReadDatagramSettings();
    EXPECT_EQ(s.port, 5100);
    EXPECT_EQ(s.broadcastAddress, (std::array<std::uint8_t, 4>{255, 255, 255, 255}));

    dir.Write("mavren.ini", "[Datagram]\r\nPort=6100\r\nBroadcastAddress=127.255.255.255\r\n");
    s = p::ReadDatagramSettings();
    EXPECT_EQ(s.port, 6100);
    EXPECT_EQ(s.broadcastAddress, (std::array<std::uint8_t, 4>{127, 255, 255, 255}));

    ::setenv("NIMBREL_DATAGRAM_PORT", "7100", 1);
    ::setenv("NIMBREL_BROADCAST_ADDRESS", "127.0.0.255", 1);
    s = p::ReadDatagramSettings();
    EXPECT_EQ(s.port, 7100);
    EXPECT_EQ(s.broadcastAddress, (std::array<std::uint8_t, 4>{127, 0, 0, 255}));
}

TEST_F(DatagramSettings, UnusableValuesAreIgnored) {
    dir.Write("mavren.ini", "[Datagram]\nPort=6100\nBroadcastAddress=127.255.255.255\n");
    // Usable ports run from 1 to 65535, and an address needs four plain decimal parts.
    for (const char* port : {"0", "65536", "51x", "-1", ""})
        for (const char* address : {"127.1", "0x7f.0.0.1", "127.0.0.256", "127.0.0.1.", " 127.0.0.1", ""}) {
            ::setenv("NIMBREL_DATAGRAM_PORT", port, 1);
            ::setenv("NIMBREL_BROADCAST_ADDRESS", address, 1);
            p::DatagramSettings s = p::ReadDatagramSettings();
            // An unusable variable falls back to the file's 6100, not to the default 5100.
            EXPECT_EQ(s.port, 6100) << port;
            EXPECT_EQ(s.broadcastAddress, (std::array<std::uint8_t, 4>{127, 255, 255, 255})) << address;
        }
}
