/*
 * Defines AddIpVerbs with an empty body, so it adds no verbs.
 */
#include "cli/context.h"
namespace nimbrel::cli {



void AddIpVerbs(std::vector<Verb>&) {}
}
