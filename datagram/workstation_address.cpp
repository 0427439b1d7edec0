/*
 * Finds this computer's own IPv4 address by broadcasting one echo request and polling for the
 * reply that carries the same request number. The lookup opens its own SocketSet, and each way out
 * closes it again before returning or ending the program. Failures appear as message boxes with
 * fixed English texts, and the caller then gets an empty string. Waiting and ending the program
 * can be replaced through WorkstationLookup.
 */
#include "datagram/workstation_address.h"

#include <array>
#include <cstdlib>

#include "common/helpers.h"
#include "common/ui.h"
#include "datagram/format.h"
#include "datagram/requests.h"
#include "datagram/sockets.h"

namespace nimbrel::datagram {

namespace p = nimbrel::platform;

namespace {

const char* const kSystemError = "System Error";
const char* const kRetry = "Try closing currently running applications and retry";

std::string ErrorLine(int error) { return "\r\nError #" + std::to_string(error); }

// Only shows messages; closing the set is left to the caller. The title begins some texts, as in
// "Corvane cannot unblock send socket."
void ShowOpenFailure(const OpenOutcome& o, const std::string& title) {
    UserInterface& ui = Ui();
    switch (o.failure) {
        case OpenFailure::kNone: break;
        case OpenFailure::kLibraryMissing:
            ui.MessageBox("Cannot comunicate with the TCP/IP stack!\r\nCannot find or activate WSock32.dll .",
                          kStyleStop, "Fatal Error!");
            break;
        case OpenFailure::kStartup:
            if (o.error == p::kWsaSysNotReady)
                ui.MessageBox("Underlying network subsystem is not ready for network communication.", kStyleStop, "");
            else if (o.error == p::kWsaVerNotSupported)
                ui.MessageBox("The version of Windows Sockets installed,\r\n"
                              "does not provided the necessary support needed.",
                              kStyleStop, "");
            else if (o.error == p::kWsaEInval)
                ui.MessageBox("The Windows Sockets version installed is not supported \r\nby this DLL.", kStyleStop,
                              "");
            else
                ui.MessageBox(title + " cannot find TCP/IP stack.", kStyleStop, "");
            break;
        // Shows two boxes in turn: first the error number, then the consequence for the program.
        case OpenFailure::kReceiveCreate:
        case OpenFailure::kReceiveBind:
            ui.MessageBox("Cannot establish connection." + ErrorLine(o.error), kStyleExclamation, kSystemError);
            ui.MessageBox(title + " cannot initialise network socket.", kStyleStop, "");
            break;
        case OpenFailure::kReceiveBlocking:
            ui.MessageBox(title + " cannot unblock recieve socket.", kStyleStop, "");
            break;
        case OpenFailure::kSendCreate:
            // The two shortage errors add the advice to close other applications; any other code
            // gets a plain text.
            if (o.error == p::kWsaEMFile)
                ui.MessageBox(std::string("No more file descriptors are available.\r\n") + kRetry, kStyleStop,
                              kSystemError);
            else if (o.error == p::kWsaENoBufs)
                ui.MessageBox(std::string("No buffer space is available. The socket cannot be created.\r\n") + kRetry,
                              kStyleStop, kSystemError);
            else
                ui.MessageBox("The UDP socket cannot be created.", kStyleStop, kSystemError);
            break;
        case OpenFailure::kSendBlocking:
            ui.MessageBox(title + " cannot unblock send socket.", kStyleStop, "");
            break;
        case OpenFailure::kBroadcast:
            ui.MessageBox("Socket cannot receive broadcast permission." + ErrorLine(o.error), kStyleExclamation,
                          kSystemError);
            break;
    }
}

// Both sockets share one text, and only the library's cleanup has its own.
void Close(SocketSet& set) {
    CloseSocketSet(set, [](CloseStep step, int error) {
        const char* what = step == CloseStep::kCleanup ? "Network cannot clean up session."
                                                       : "Network cannot close connection.";
        Ui().MessageBox(what + ErrorLine(error), kStyleExclamation, kSystemError);
    });
}

// The address of a valid echo reply carrying our number; empty otherwise.
std::string AddressFromReply(std::span<const std::uint8_t> d, std::uint32_t number) {
    // Datagrams that are too short or lack the signature are foreign and pass without a message.
    // The box below is kept for those that carry the signature but fail validation.
    if (d.size() < kHeaderSize || !std::equal(kSignature.begin(), kSignature.end(), d.begin())) return {};
    if (!IsValidDatagram(d)) {
        Ui().MessageBox("Received message, with wrong check sum", kStyleExclamation, kSystemError);
        return {};
    }
    const Header h = DecodeHeader(d);
    if (h.command != kAddressEcho || h.direction != kDirectionReply) return {};
    auto reply = DecodeAddressEchoReply(d);
    // The number ties the reply to this lookup, so an echo meant for another request is ignored.
    if (!reply || reply->requestNumber != number) return {};
    return IpAddressText(reply->address);
}

}  // namespace

std::string GetWorkstationAddress(const WorkstationLookup& lookup) {
    SocketSet set;
    set.api = lookup.api;
    set.settings = lookup.settings;

    const OpenOutcome opened = OpenSocketSet(set);
    if (opened.failure != OpenFailure::kNone) {
        ShowOpenFailure(opened, lookup.programTitle);
        // Needed even though opening failed, since OpenSocketSet leaves open whatever came before
        // the failing step.
        Close(set);
        return {};
    }

    const std::uint32_t number = NewRequestNumber();
    const Bytes request = EncodeAddressEchoRequest(number);
    // Would-block does not count as a failure here; the lookup goes on to poll.
    if (SendToBroadcast(set, request) == p::kSocketError && set.lastError != p::kWsaEWouldBlock) {
        Ui().MessageBox("Cannot send messages : Closing application." + ErrorLine(set.lastError), kStyleExclamation,
                        kSystemError);
        Close(set);
        // The set is closed before this point because std::exit does not return and SocketSet has
        // no destructor to close it. A supplied endProgram may return, and then the empty result
        // below reaches the caller.
        if (lookup.endProgram)
            lookup.endProgram();
        else
            std::exit(1);
        return {};
    }

    std::string address;
    // Each attempt reads a single datagram, so a foreign one uses up an attempt. With five
    // attempts the reads fall at about 0, 1, 2, 3 and 4 seconds. With attempts at 0 nothing is
    // read and the result is empty.
    for (int attempt = 0; attempt < lookup.attempts && address.empty(); ++attempt) {
        // The spare byte reveals an overlong datagram: it fills the whole buffer, and the size
        // check below then ignores it.
        std::array<std::uint8_t, kMaxDatagramSize + 1> buffer{};
        const int n = ReceiveOne(set, buffer);
        if (n == p::kSocketError) {
            if (set.lastError != p::kWsaEWouldBlock && set.lastError != 0)
                Ui().MessageBox("Cannot receive messages : Closing application" + ErrorLine(set.lastError),
                                kStyleExclamation, kSystemError);
        } else if (n <= static_cast<int>(kMaxDatagramSize)) {
            address = AddressFromReply({buffer.data(), static_cast<std::size_t>(n)}, number);
        }
        // The pause follows an attempt without an answer, including the last, so a fruitless
        // lookup takes about five seconds by default. A found address returns without waiting.
        if (address.empty()) {
            if (lookup.wait)
                lookup.wait(1);
            else
                Wait(1);
        }
    }
    Close(set);
    return address;
}

// Leaves wait and endProgram empty, so the common Wait is used and a failed send exits the
// process.
std::string GetWorkstationAddress() {
    WorkstationLookup lookup;
    lookup.settings = platform::ReadDatagramSettings();
    return GetWorkstationAddress(lookup);
}

}  // namespace nimbrel::datagram
