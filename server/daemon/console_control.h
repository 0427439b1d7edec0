// Control commands about remote consoles and other workstations:
//   console-states SERVER          the states consoles announced, oldest first
//   visitors SERVER COUNT STAY_MS  COUNT other workstations coming and going
//   visitors SERVER off            the visitors leave
#pragma once

#include "server/daemon/control_commands.h"

namespace nimbrel::sim {

ControlExtension ConsoleControl(const Simulator& simulator);

}  // namespace nimbrel::sim
