/*
 * Turns an error number into a sentence, choosing the table by the number's space. ErrorText is
 * the dispatcher; the three functions behind it can also be called directly when the space is
 * already known.
 */
#include "common/error_text.h"

#include <cstring>

namespace nimbrel {

// The space matters because tables overlap: 5 is "Invalid procedure call or argument" as a
// run-time number but an I/O error to the C library. ErrorNumber converts from a bare integer with
// the Runtime space, so a system or socket code passed without its space is looked up in the wrong
// table.
std::string ErrorText(const ErrorNumber& number) {
    switch (number.space) {
        case ErrorSpace::System: return SystemErrorText(number.value);
        case ErrorSpace::Socket: return SocketErrorText(number.value);
        case ErrorSpace::Runtime: break;
    }
    return RuntimeErrorText(number.value);
}

// Numbers not listed, 0 included, share the default sentence, so the text alone does not identify
// them.
std::string RuntimeErrorText(std::int32_t number) {
    switch (number) {
        case 5: return "Invalid procedure call or argument";
        case 6: return "Overflow";
        case 7: return "Out of memory";
        case 9: return "Subscript out of range";
        case 11: return "Division by zero";
        case 13: return "Type mismatch";
        case 52: return "Bad file name or number";
        case 53: return "File not found";
        case 55: return "File already open";
        case 57: return "Device I/O error";
        case 61: return "Disk full";
        case 67: return "Too many files";
        case 68: return "Device unavailable";
        case 70: return "Permission denied";
        case 71: return "Disk not ready";
        case 75: return "Path/File access error";
        case 76: return "Path not found";
        case 91: return "Object variable not set";
        case 429: return "Component can't create object";
        default: return "Application-defined or object-defined error";
    }
}

std::string SystemErrorText(std::int32_t number) {
    // Local to the call, so threads do not share it. The returned pointer may point into it, which
    // is fine because the std::string result copies the text before the buffer goes away.
    char buffer[256];
    // The GNU form: the text may be a static string rather than the buffer.
    return ::strerror_r(number, buffer, sizeof buffer);
}

// Takes numbers from 10004 up as listed here, not errno values: 10061 gives "The connection was
// refused", while ECONNREFUSED from the C library falls to the default and belongs in
// SystemErrorText.
std::string SocketErrorText(std::int32_t number) {
    switch (number) {
        case 10004: return "A socket call was interrupted";
        case 10009: return "Not a valid socket handle";
        case 10013: return "Access to the socket was refused";
        case 10014: return "A bad address was given to a socket call";
        case 10022: return "A socket call got an invalid argument";
        case 10024: return "No more sockets can be opened";
        case 10035: return "Nothing to receive yet on a non-blocking socket";
        case 10038: return "The handle is not a socket";
        case 10040: return "The datagram was longer than the buffer";
        case 10043: return "The protocol is not supported";
        case 10047: return "The address family is not supported";
        case 10048: return "The address and port are already in use";
        case 10049: return "The address is not available on this machine";
        case 10050: return "The network is down";
        case 10051: return "The network cannot be reached";
        case 10055: return "No buffer space for the socket";
        case 10061: return "The connection was refused";
        case 10065: return "The host cannot be reached";
        case 10091: return "The network subsystem is not ready";
        case 10092: return "The socket library version is not supported";
        case 10093: return "The socket library was not started";
        default: return "Unknown socket error";
    }
}

}  // namespace nimbrel
