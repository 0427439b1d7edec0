// Control commands of the datagram side, for the daemon's control interface:
//   datagram-faults SERVER                       shows the faults in force
//   datagram-faults SERVER [drop=N] [duplicate=N] [corrupt=N] [delay=MS]
//                                                sets them (N: a count, or "always"; unnamed ones go to 0)
//   datagram-faults SERVER clear                 removes them
// The answer is one line: "OK ..." or "ERROR ...".
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "server/udp/udp_front.h"

namespace nimbrel::sim {

// nullopt when words[0] is not a datagram command.
std::optional<std::string> HandleDatagramControl(UdpFront& front, const std::vector<std::string>& words);

std::string DescribeFaults(const DatagramFaults& faults);

}  // namespace nimbrel::sim
