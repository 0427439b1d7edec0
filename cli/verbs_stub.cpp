#include "cli/context.h"
namespace nimbrel::cli {


void AddAccountVerbs(std::vector<Verb>&) {}
void AddIpVerbs(std::vector<Verb>&) {}
}
