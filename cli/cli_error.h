// What ends a call early, with the exit status a script sees.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace nimbrel::cli {

enum ExitCode : int {
    kExitDone = 0,
    kExitRefused = 1,    // the server refused; its status is in the message and the JSON
    kExitUsage = 2,      // bad command line or a request the tools never send
    kExitConnect = 3,    // cannot reach the server or log in
    kExitTransfer = 4,   // a transfer failed or went unanswered
    kExitNotFound = 5,   // no such user, group, volume or connection on the server
    kExitForbidden = 6,  // the login lacks the rights for the request
    kExitInterrupted = 130,
};

class CliError : public std::runtime_error {
public:
    CliError(ExitCode code, const std::string& kind, const std::string& message,
             std::optional<std::int32_t> status = std::nullopt)
        : std::runtime_error(message), code_(code), kind_(kind), status_(status) {}
    ExitCode Code() const { return code_; }
    const std::string& Kind() const { return kind_; }
    std::optional<std::int32_t> Status() const { return status_; }

private:
    ExitCode code_;
    std::string kind_;
    std::optional<std::int32_t> status_;
};

inline CliError UsageError(const std::string& message) { return CliError(kExitUsage, "usage", message); }
inline CliError Refused(const std::string& message, std::optional<std::int32_t> status = std::nullopt) {
    return CliError(kExitRefused, "refused", message, status);
}
inline CliError ConnectError(const std::string& message, std::optional<std::int32_t> status = std::nullopt) {
    return CliError(kExitConnect, "connect", message, status);
}
inline CliError TransferError(const std::string& message, std::optional<std::int32_t> status = std::nullopt) {
    return CliError(kExitTransfer, "transfer", message, status);
}
inline CliError NotFound(const std::string& message, std::optional<std::int32_t> status = std::nullopt) {
    return CliError(kExitNotFound, "notFound", message, status);
}
inline CliError Forbidden(const std::string& message, std::optional<std::int32_t> status = std::nullopt) {
    return CliError(kExitForbidden, "forbidden", message, status);
}
inline CliError InterruptedError() { return CliError(kExitInterrupted, "interrupted", "interrupted"); }

}  // namespace nimbrel::cli
