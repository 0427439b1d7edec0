/*
 * Joins the four included lists into one constant array and returns a view of it, uncopied.
 */
#include "console/texts_table.h"

namespace nimbrel::console {

namespace {
const TextEntry kTexts[] = {
#include "common/texts_shared.inc"
#include "netmgt/texts.inc"
#include "network/texts.inc"
#include "console/texts.inc"
};
}  // namespace

std::span<const TextEntry> CorvaneTexts() { return kTexts; }

}  // namespace nimbrel::console
