/*
 * Joins the three included text lists into one table, installs it and then selects the text bank.
 */
#include "cli/texts_table.h"

#include "common/texts.h"

namespace nimbrel::cli {

namespace {

const TextEntry kTexts[] = {
#include "common/texts_shared.inc"
#include "netmgt/texts.inc"
#include "network/texts.inc"
};

}  // namespace

void InstallCliTexts() {
    InstallTextTable(kTexts);
    SelectTextBank();
}

}  // namespace nimbrel::cli
