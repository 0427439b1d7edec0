// Users and groups of the logged-in server through the administrator's own
// modules (admin/core: NetWareCalls, Trustee), so that a change made here is
// the same sequence of requests the administrator's windows send.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/context.h"
#include "netmgt/objects_names.h"

namespace nimbrel::cli {

// Points the administrator's modules at the session's server.
void SelectForAccounts(Context& c);

// The object's ID; a refusal naming it when the server has no such object.
ObjectId RequireObject(Context& c, const std::string& name, std::int16_t type);
bool ObjectExists(Context& c, const std::string& name, std::int16_t type);

// Names of a name list (48-character entries), cut and trimmed, sorted.
std::vector<std::string> CleanNames(const std::vector<std::string>& list, int count);

// Shows the object's rights per volume, or with "set VOLUME none|read|write"
// changes one volume's trustee entry (words from `word` on).
void Trustees(Context& c, std::int16_t type, const std::string& name, std::size_t word);

std::string UpperName(std::string text);

}  // namespace nimbrel::cli
