// The log of a command-line program: named after it, in the settings
// folder, with the full call trace only when asked.
#pragma once

#include <string>

namespace nimbrel {

void OpenProgramLog(const std::string& exeName, bool fullTrace);

}  // namespace nimbrel
