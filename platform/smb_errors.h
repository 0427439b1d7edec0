// What the SMB library's errno means to the callers of the network client:
// the same errno is a wrong password while the session is made and a refused
// share once it stands, so the step decides.
#pragma once

#include <cstdint>
#include <string>

namespace nimbrel::platform {

enum class SmbStep {
    Session,  // reaching the server and logging in (IPC$)
    Share,    // connecting a share on a session that stands
};

// The Windows answer for `error` at `step`; 1208 (extended error) for an
// errno with no answer of its own.
std::uint32_t SmbAnswer(SmbStep step, int error);

// The extended error's text for an answer of 1208 or a failed call.
std::string SmbErrorDescription(const std::string& server, int error, int timeoutMs);

}  // namespace nimbrel::platform
