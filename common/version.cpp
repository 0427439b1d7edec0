/*
 * Returns the version text the build supplies through the NIMBREL_SUITE_VERSION macro.
 */
#include "common/version.h"

namespace nimbrel {

const char* SuiteVersion() { return NIMBREL_SUITE_VERSION; }

}  // namespace nimbrel
