// Control commands that force the jukebox and Mirrorplex failures the
// console's tests need (listed in server/README.md, "Forced failures").
#pragma once

#include "server/daemon/control_commands.h"

namespace nimbrel::sim {

// Answers mirror-space, mirror-fail, mirror-progress, scan-error,
// shelf-error, mail-slot and swap-output; nullopt for any other word.
ControlExtension JukeboxControl(const Simulator& simulator);

}  // namespace nimbrel::sim
