#include "platform/smb_errors.h"

#include <cerrno>
#include <cstring>

#include "platform/network_client.h"

namespace nimbrel::platform {

namespace {

struct Row {
    int error;
    std::uint32_t session;  // while the session is made
    std::uint32_t share;    // connecting a share on a standing session
};

// The library reports NT status as errno: a logon failure and a denied share
// are both EACCES, an unknown share and a missing file both ENOENT.
constexpr Row kRows[] = {
    {EACCES, kNetInvalidPassword, kNetAccessDenied},
    {EPERM, kNetInvalidPassword, kNetAccessDenied},
    {ENOENT, kNetBadNetName, kNetBadNetName},
    {ENODEV, kNetBadNetName, kNetBadNetName},
    {ENOTDIR, kNetBadNetName, kNetBadNetName},
    {ECONNREFUSED, kNetBadNetPath, kNetBadNetPath},
    {EHOSTUNREACH, kNetBadNetPath, kNetBadNetPath},
    {ENETUNREACH, kNetBadNetPath, kNetBadNetPath},
    {EHOSTDOWN, kNetBadNetPath, kNetBadNetPath},
    {EADDRNOTAVAIL, kNetBadNetPath, kNetBadNetPath},
    {ETIMEDOUT, kNetBadNetPath, kNetBadNetPath},
    {ECONNRESET, kNetBadNetPath, kNetBadNetPath},
    {ECONNABORTED, kNetBadNetPath, kNetBadNetPath},
    {EPIPE, kNetBadNetPath, kNetBadNetPath},
    {ENOTCONN, kNetBadNetPath, kNetBadNetPath},
    {EINVAL, kNetBadRequest, kNetBadRequest},
    {EBUSY, kNetTooManySessions, kNetTooManySessions},
};

}  // namespace

std::uint32_t SmbAnswer(SmbStep step, int error) {
    for (const Row& row : kRows)
        if (row.error == error) return step == SmbStep::Session ? row.session : row.share;
    return kNetExtendedError;
}

std::string SmbErrorDescription(const std::string& server, int error, int timeoutMs) {
    if (error == ETIMEDOUT)
        return "The server " + server + " did not answer within " + std::to_string(timeoutMs) + " ms.";
    return "The server " + server + " could not be reached over SMB: " + std::strerror(error) + ".";
}

}  // namespace nimbrel::platform
