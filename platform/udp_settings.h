// Where the datagrams go: the port and the broadcast address. The defaults are
// those of a real network; the settings file and the environment move them,
// which is how tests and the demo stay on loopback.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace nimbrel::platform {

inline constexpr std::uint16_t kDefaultDatagramPort = 5100;
inline constexpr std::array<std::uint8_t, 4> kDefaultBroadcastAddress = {255, 255, 255, 255};
// The suite's shared settings file, so that every program uses the same port.
inline constexpr const char* kDatagramSettingsFile = "mavren.ini";

struct DatagramSettings {
    std::uint16_t port = kDefaultDatagramPort;
    std::array<std::uint8_t, 4> broadcastAddress = kDefaultBroadcastAddress;
};

// Section "Datagram", keys "Port" and "BroadcastAddress" of the settings file,
// then NIMBREL_DATAGRAM_PORT and NIMBREL_BROADCAST_ADDRESS from the
// environment. A value that is not a port 1..65535 or a dotted address of four
// decimal numbers is ignored and the one before it stays.
DatagramSettings ReadDatagramSettings();

// Four decimal numbers 0..255 joined by dots, nothing else.
bool ParseDottedAddress(const std::string& text, std::array<std::uint8_t, 4>& address);

}  // namespace nimbrel::platform
