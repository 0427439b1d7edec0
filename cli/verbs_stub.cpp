#include "cli/context.h"
namespace nimbrel::cli {

void AddJukeboxVerbs(std::vector<Verb>&) {}
void AddAccountVerbs(std::vector<Verb>&) {}
void AddIpVerbs(std::vector<Verb>&) {}
}
