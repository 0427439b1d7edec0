// --help of the command and of each verb.
#pragma once

#include <iosfwd>

#include "cli/context.h"

namespace nimbrel::cli {

void PrintGeneralHelp(std::ostream& out);
// What nimbrel alone shows (on stderr).
void PrintShortUsage(std::ostream& out);
void PrintVerbHelp(std::ostream& out, const Verb& verb);

}  // namespace nimbrel::cli
