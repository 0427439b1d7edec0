// Changes that cannot be taken back ask once on a terminal; --yes skips the
// question, and without a terminal the call needs --yes. --dry-run shows
// the requests that would change the server and sends none of them.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "cli/context.h"

namespace nimbrel::cli {

struct PlannedRequest {
    std::string name;  // the request as the request catalogue names it
    std::vector<std::pair<std::string, std::string>> arguments;
};

// True when the requests are to be sent. False under --dry-run, after the
// requests were printed (text) or listed in the document ("dryRun",
// "requests"). Raises a usage error when the question was declined or
// cannot be asked. question names the target and the impact.
bool Proceed(Context& c, const std::string& question, const std::vector<PlannedRequest>& requests);

// --yes and --dry-run belong to the changes that ask: given to any other
// action of the verb (which would then just run) they are a usage error.
void ConfirmOptionsOnlyFor(const Args& args, bool asks, const std::string& action);

}  // namespace nimbrel::cli
