/*
 * Joins five included text lists into one static array, so the span handed out stays valid
 * throughout.
 */
#include "admin/texts_table.h"

namespace nimbrel::admin {

namespace {
const TextEntry kTexts[] = {
#include "common/texts_shared.inc"
#include "netmgt/texts.inc"
#include "network/texts.inc"
#include "admin/texts.inc"
#include "admin/accounts/texts.inc"
};
}  // namespace

std::span<const TextEntry> QuillonTexts() { return kTexts; }

}  // namespace nimbrel::admin
