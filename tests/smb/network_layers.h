// The network layers under the programs made new for one case: the texts
// they show, the trace, the server table and the network state.
#pragma once

#include "common/texts.h"
#include "common/trace.h"
#include "netmgt/server_table.h"
#include "network/network_state.h"

namespace nimbrel::testing {

inline void ResetNetworkLayersForTests() {
    static const TextEntry kTexts[] = {
#include "common/texts_shared.inc"
#include "netmgt/texts.inc"
#include "network/texts.inc"
    };
    ClearTextTablesForTests();
    InstallTextTable(kTexts);
    ResetTraceForTests();
    ResetServerTableForTests();
    ResetNetworkStateForTests();
}

}  // namespace nimbrel::testing
