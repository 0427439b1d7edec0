// The suite's version, one value for every program and the package.
#pragma once

namespace nimbrel {

// "4.10" style, taken from the build's project version.
const char* SuiteVersion();

}  // namespace nimbrel
