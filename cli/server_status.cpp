#include "cli/server_status.h"

#include <map>

#include "cli/cli_error.h"
#include "netmgt/server_requests.h"

namespace nimbrel::cli {

namespace {

// The statuses the request catalogue names for object, volume, connection
// and password requests; the small numbers of the jukebox and Mirrorplex
// requests mean different things per request and are worded where they are asked.
const std::map<std::int32_t, const char*>& Words() {
    static const std::map<std::int32_t, const char*> words = {
        {0x94, "the volume is in use"},
        {0x98, "no such volume"},
        {0x9A, "the name is not valid"},
        {0x9C, "the path is not valid"},
        {0xC6, "no supervisor rights"},
        {0xDE, "wrong password"},
        {0xE8, "the property is not a set"},
        {0xE9, "already a member"},
        {0xEA, "not a member"},
        {0xED, "the property exists already"},
        {0xEE, "the object exists already"},
        {0xFB, "no such property"},
        {0xFC, "no such object"},
        {0xFD, "no such connection"},
        {0xFF, "the server did not understand the request"},
    };
    return words;
}

bool IsNotFound(std::int32_t status) {
    return status == 0x98 || status == 0xEA || status == 0xFB || status == 0xFC || status == 0xFD;
}

}  // namespace

std::int32_t LastServerStatus(std::int16_t index) { return NetMgtGetLastError(index); }

std::string StatusWords(std::int32_t status) {
    auto it = Words().find(status);
    return std::string(it == Words().end() ? "server status" : it->second) + " (" + std::to_string(status) + ")";
}

CliError RefusalFor(const std::string& message, std::int32_t status) {
    std::string text = message;
    if (!text.empty() && text.back() == '.') text.pop_back();
    text += ": " + StatusWords(status);
    if (status == 0xC6) return Forbidden(text, status);
    if (IsNotFound(status)) return NotFound(text, status);
    return Refused(text, status);
}

void RefuseWith(const std::string& message, std::int32_t status) { throw RefusalFor(message, status); }

}  // namespace nimbrel::cli
