// The remote console's lookup of its own IPv4 address as the servers see it:
// one address-echo request, then up to five one-second polls for the answer.
#pragma once

#include <functional>
#include <string>

#include "platform/udp_settings.h"
#include "platform/udp_socket.h"

namespace nimbrel::datagram {

struct WorkstationLookup {
    platform::UdpSocketApi* api = &platform::SystemUdpSockets();
    platform::DatagramSettings settings;
    // The program's title, at the start of some messages.
    std::string programTitle = "Corvane";
    int attempts = 5;
    // Waits between the attempts (seconds); the common Wait by default.
    std::function<void(int)> wait;
    // A failing send ends the program; by default the process exits.
    std::function<void()> endProgram;
};

// The address as dotted text, or an empty text. Messages are in English only.
std::string GetWorkstationAddress(const WorkstationLookup& lookup);
// With the system's sockets and the datagram settings.
std::string GetWorkstationAddress();

}  // namespace nimbrel::datagram
