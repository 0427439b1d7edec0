// The IP setter's text table, for tests of the messages its datagram module shows.
#pragma once

#include "common/texts.h"

namespace nimbrel::testing {

inline void InstallTarlowTexts() {
    static const TextEntry table[] = {
#include "common/texts_shared.inc"
#include "ipsetter/texts.inc"
    };
    InstallTextTable(table);
    SetTextBankOffsetForTests(0);
}

}  // namespace nimbrel::testing
