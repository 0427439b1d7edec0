// The operator dialogs a server walks through during jukebox work: shown on
// a terminal and answered with a key, answered from --answer, or, with
// neither, cancelled on the server and reported with the dialog's text.
#pragma once

#include "cli/context.h"

namespace nimbrel::cli {

// Relays dialogs until the server's operation has ended. Every dialog goes
// into the document's "dialogs" list. Raises a usage error (after sending
// Cancel) for a dialog that needs an answer nobody can give.
void RelayJukeboxDialogs(Context& c);

}  // namespace nimbrel::cli
