/*
 * Joins two included lists into one static array, shared entries first; its span stays valid
 * throughout the run.
 */
#include "ipsetter/texts_table.h"

namespace nimbrel::ipsetter {

namespace {
const TextEntry kTexts[] = {
#include "common/texts_shared.inc"
#include "ipsetter/texts.inc"
};
}  // namespace

std::span<const TextEntry> TarlowTexts() { return kTexts; }

}  // namespace nimbrel::ipsetter
