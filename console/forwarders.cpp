/*
 * Passes the console's calls on to the functions of the same names in nimbrel, with kServer as the
 * server. Those calls need the nimbrel:: prefix, since the plain name would find the function
 * here. Connection numbers are narrowed to 16 bits before the call.
 */
#include "console/forwarders.h"

#include "common/error.h"
#include "netmgt/server_table.h"

namespace nimbrel::console::fw {

namespace {

// Raises error 6 rather than let a number wrap: 40000 would otherwise become -25536 and name
// another connection.
std::int16_t Narrow(std::int32_t value) {
    if (value < -32768 || value > 32767) throw RaisedError(6, "Corvane", "Overflow");
    return static_cast<std::int16_t>(value);
}

}  // namespace

std::int16_t NetMgtGetServerInfo() {
    const ServerStructureElement& server = ServerStructure.at(kServer);
    // Any nonzero result becomes -1, so callers see just -1 or 0.
    return nimbrel::NetMgtGetServerInfo(kServer, server.ProtocolHandle, &server) != 0 ? -1 : 0;
}

std::int16_t NetMgtMirrorVolume(std::int16_t volumeNumber) {
    return nimbrel::NetMgtMirrorVolume(kServer, volumeNumber, 0);
}

std::int16_t NetMgtMirrorVolumeSecondForm(std::int16_t volumeNumber) {
    return nimbrel::NetMgtMirrorVolume(kServer, volumeNumber, 2, 0);
}

std::int16_t NetMgtSetMirrorDriveLetter(std::int32_t letterCode) {
    // Keeps the low byte only: 69 stays 69, and 325 (256 + 69) also gives 69.
    return nimbrel::NetMgtSetMirrorDriveLetter(kServer, static_cast<std::int16_t>(letterCode & 0xFF));
}

std::int16_t NetMgtGetConnectionInfo(std::int32_t connectionNumber, ConnectionRecord& record) {
    return nimbrel::NetMgtGetConnectionInfo(kServer, Narrow(connectionNumber), record);
}

std::int16_t NetMgtDisconnectConnID(std::int32_t connectionNumber) {
    std::int16_t number = Narrow(connectionNumber);
    return nimbrel::NetMgtDisconnectConnID(kServer, number);
}

std::int16_t NetMgtSendMessage(std::int32_t connectionNumber, const std::string& message) {
    std::int16_t number = Narrow(connectionNumber);
    return nimbrel::NetMgtSendMessage(kServer, number, message);
}

}  // namespace nimbrel::console::fw
