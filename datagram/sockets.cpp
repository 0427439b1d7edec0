/*
 * Opens, uses and closes the two UDP sockets held in a SocketSet. OpenSocketSet starts the
 * library, then prepares the receive socket and the send socket, stopping at the first failure.
 * What it managed to open is recorded in the set, and CloseSocketSet reads that record to undo
 * just those parts, so closing also belongs after a failed open. Sending and receiving report
 * through the set's lastResult and lastError. The last two functions wrap opening and closing with
 * message boxes whose texts come from the text table.
 */
#include "datagram/sockets.h"

#include <string>

#include "common/texts.h"
#include "common/ui.h"

namespace nimbrel::datagram {

namespace p = nimbrel::platform;

namespace {

const char* const kSystemError = "System Error";

// Belongs directly after the failing call, since a further socket call could replace the error
// code that LastError returns.
OpenOutcome Fail(SocketSet& set, OpenFailure failure) {
    set.lastError = set.api->LastError();
    return {failure, set.lastError};
}

std::string Code(int error) { return std::to_string(error); }

}  // namespace

// Expects a set with nothing open: both handles are overwritten without closing what they held
// before.
OpenOutcome OpenSocketSet(SocketSet& set) {
    p::UdpSocketApi& api = *set.api;
    set.lastResult = api.Startup();
    if (set.lastResult == p::kSocketLibraryMissing) return {OpenFailure::kLibraryMissing, 0};
    // The start call returns its error code itself, so the result is copied to lastError and
    // LastError is not asked.
    if (set.lastResult != 0) {
        set.lastError = set.lastResult;
        return {OpenFailure::kStartup, set.lastResult};
    }
    // Set as soon as the library runs, so that a failure in a later step still leads to Cleanup
    // when the set is closed.
    set.started = true;

    set.receiveSocket = api.CreateUdpSocket();
    if (set.receiveSocket == p::kNoSocket) return Fail(set, OpenFailure::kReceiveCreate);
    set.lastResult = api.BindShared(set.receiveSocket, p::SocketAddress{{0, 0, 0, 0}, set.settings.port});
    if (set.lastResult != 0) return Fail(set, OpenFailure::kReceiveBind);
    // With nothing waiting, a read now returns at once with a would-block error. The receive loops
    // count on this to end instead of hanging.
    set.lastResult = api.SetNonBlocking(set.receiveSocket);
    if (set.lastResult != 0) return Fail(set, OpenFailure::kReceiveBlocking);
    // Not fatal: a smaller buffer only loses answers when very many come at once.
    api.SetReceiveBuffer(set.receiveSocket, kReceiveBufferBytes);

    set.sendSocket = api.CreateUdpSocket();
    if (set.sendSocket == p::kNoSocket) return Fail(set, OpenFailure::kSendCreate);
    set.lastResult = api.SetNonBlocking(set.sendSocket);
    if (set.lastResult != 0) return Fail(set, OpenFailure::kSendBlocking);
    // Without this permission the system refuses a datagram to a broadcast address.
    set.lastResult = api.SetBroadcast(set.sendSocket);
    if (set.lastResult != 0) return Fail(set, OpenFailure::kBroadcast);
    return {};
}

// The sockets go before the library they belong to. A handle is forgotten even if its close
// failed, so a second call finds nothing left to do. onFailure must hold a function, because
// calling an empty one throws.
void CloseSocketSet(SocketSet& set, const std::function<void(CloseStep, int)>& onFailure) {
    p::UdpSocketApi& api = *set.api;
    if (set.receiveSocket != p::kNoSocket) {
        if (api.CloseSocket(set.receiveSocket) != 0) onFailure(CloseStep::kReceiveSocket, api.LastError());
        set.receiveSocket = p::kNoSocket;
    }
    if (set.sendSocket != p::kNoSocket) {
        if (api.CloseSocket(set.sendSocket) != 0) onFailure(CloseStep::kSendSocket, api.LastError());
        set.sendSocket = p::kNoSocket;
    }
    // Only a library that started is ended: after a failed start there is
    // nothing to end and no message to show about it.
    if (set.started) {
        if (api.Cleanup() != 0) onFailure(CloseStep::kCleanup, api.LastError());
        set.started = false;
    }
}

int SendToBroadcast(SocketSet& set, std::span<const std::uint8_t> datagram) {
    set.lastResult = set.api->SendTo(set.sendSocket, datagram,
                                     p::SocketAddress{set.settings.broadcastAddress, set.settings.port});
    // Success resets the code to 0, so callers never see the error of an earlier call.
    set.lastError = set.lastResult == p::kSocketError ? set.api->LastError() : 0;
    return set.lastResult;
}

// The sender's address is fetched but not passed on; callers identify a server by what its
// datagram contains.
int ReceiveOne(SocketSet& set, std::span<std::uint8_t> buffer) {
    p::SocketAddress from;
    set.lastResult = set.api->ReceiveFrom(set.receiveSocket, buffer, &from);
    set.lastError = set.lastResult == p::kSocketError ? set.api->LastError() : 0;
    return set.lastResult;
}

// On false, the parts already opened stay open until CloseDatagramSockets is called.
bool OpenDatagramSockets(SocketSet& set) {
    const OpenOutcome o = OpenSocketSet(set);
    const std::string code = Code(o.error);
    switch (o.failure) {
        case OpenFailure::kNone: return true;
        case OpenFailure::kLibraryMissing:
            Ui().MessageBox(LoadText(768, {{"|1", "WSock32.dll"}}), kStyleStop, "Fatal Error!");
            break;
        case OpenFailure::kStartup: {
            // For example, kWsaVerNotSupported selects text 770, and a code not listed here
            // selects 772.
            int id = o.error == p::kWsaSysNotReady       ? 769
                     : o.error == p::kWsaVerNotSupported ? 770
                     : o.error == p::kWsaEInval          ? 771
                                                         : 772;
            Ui().MessageBox(LoadText(id), kStyleStop, kSystemError);
            break;
        }
        case OpenFailure::kReceiveCreate:
            if (o.error == p::kWsaEAfNoSupport)
                Ui().MessageBox(LoadText(783), kStyleExclamation, "");
            else
                Ui().MessageBox(LoadText(784, {{"|1", code}}), kStyleStop, "TCP/IP Error");
            break;
        case OpenFailure::kReceiveBind:
            Ui().MessageBox(LoadText(785, {{"|1", code}}), kStyleStop, kSystemError);
            break;
        case OpenFailure::kSendCreate: {
            // The two shortage errors share a second line: kWsaEMFile shows 773 followed by 775,
            // while other codes show 776 alone.
            std::string text = o.error == p::kWsaEMFile    ? LoadText(773) + "\n" + LoadText(775)
                               : o.error == p::kWsaENoBufs ? LoadText(774) + "\n" + LoadText(775)
                                                           : LoadText(776);
            Ui().MessageBox(text, kStyleStop, kSystemError);
            break;
        }
        case OpenFailure::kBroadcast:
            Ui().MessageBox(LoadText(777, {{"|1", code}}), kStyleStop, kSystemError);
            break;
        case OpenFailure::kReceiveBlocking:
        case OpenFailure::kSendBlocking:
            break;  // fails without a message
    }
    return false;
}

void CloseDatagramSockets(SocketSet& set) {
    CloseSocketSet(set, [](CloseStep step, int error) {
        // One close can show up to three boxes, one per failed step; a failed send socket, for
        // instance, shows text 779.
        int id = step == CloseStep::kReceiveSocket ? 778 : step == CloseStep::kSendSocket ? 779 : 780;
        Ui().MessageBox(LoadText(id, {{"|1", Code(error)}}), kStyleInformation, kSystemError);
    });
}

}  // namespace nimbrel::datagram
