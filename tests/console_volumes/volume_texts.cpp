/*
 * Replaces the installed texts with one table joined from five shared lists, clearing first so
 * that repeated calls start afresh.
 */
#include "tests/console_volumes/volume_texts.h"

#include "common/texts.h"

namespace nimbrel::testing {

namespace {
const TextEntry kTexts[] = {
#include "common/texts_shared.inc"
#include "netmgt/texts.inc"
#include "network/texts.inc"
#include "console/texts.inc"
#include "console/volumes/texts.inc"
};
}  // namespace

void InstallVolumeTexts() {
    ClearTextTablesForTests();
    InstallTextTable(kTexts);
}

}  // namespace nimbrel::testing
