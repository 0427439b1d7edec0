/*
 * Moves datagrams between the sockets and the window in three steps that take turns on a timer.
 * Receiving fills the receive queue with valid datagrams, dispatching empties it into calls on the
 * window, and sending takes one request from the send queue. The steps share the DatagramStation,
 * whose inStep flag keeps TimerPhase from starting one step inside another. A socket error other
 * than would-block shows a message and ends the program through the window.
 */
#include "datagram/steps.h"

#include <array>
#include <string>

#include "common/texts.h"
#include "common/ui.h"

namespace nimbrel::datagram {

namespace p = nimbrel::platform;

namespace {

// Would-block is the normal answer of a non-blocking socket with nothing to do, and 0 means no
// error.
bool Fatal(int error) { return error != 0 && error != p::kWsaEWouldBlock; }

// Server index and row of a status reply's sender; false when either is gone.
bool RowOf(DatagramWindow& window, const EthernetAddress& ethernet, int& row) {
    const int index = window.FindServerByEthernet(ethernet);
    if (index < 0) return false;
    // Rows are numbered from 1 and the table from 0, so index 4 is looked up as number 5. The
    // check above keeps a missing server from being looked up as number 0.
    row = window.FindRowByNumber(index + 1);
    return row >= 0;
}

}  // namespace

void TimerPhase(DatagramStation& station, DatagramWindow& window) {
    if (station.inStep) return;
    station.inStep = true;
    // The phase starts at 0 and is raised first, so a new station dispatches, then sends, then
    // receives.
    station.timerPhase = static_cast<std::int16_t>((station.timerPhase + 1) % 3);
    switch (station.timerPhase) {
        case 0: ReceiveStep(station, window); break;
        case 1: DispatchStep(station, window); break;
        default: SendStep(station, window); break;
    }
    station.inStep = false;
}

void ReceiveStep(DatagramStation& station, DatagramWindow& window) {
    // One byte more than a datagram may have, so that a longer one is seen
    // and dropped rather than cut to a size that happens to look valid.
    std::array<std::uint8_t, kMaxDatagramSize + 1> buffer{};
    // Free places are checked before reading, so a datagram that would not fit stays in the
    // socket's buffer for a later step. Invalid datagrams use up a read but no place: at most 512
    // reads for 128 entries.
    for (int reads = 0; reads < kMaxReadsPerStep && station.receiveQueue.FreePlaces() > 0; ++reads) {
        const int n = ReceiveOne(station.sockets, buffer);
        if (n == p::kSocketError) {
            const int error = station.sockets.lastError;
            if (Fatal(error)) {
                Ui().MessageBox(LoadText(782, {{"|1", std::to_string(error)}}), kStyleExclamation, "System Error");
                window.EndProgram();
            }
            return;  // nothing more waiting
        }
        // Skips just this datagram; valid ones may be waiting behind it.
        if (n > static_cast<int>(kMaxDatagramSize)) continue;
        std::span<const std::uint8_t> datagram(buffer.data(), static_cast<std::size_t>(n));
        if (!IsValidDatagram(datagram)) continue;
        station.receiveQueue.Queue(datagram);
    }
}

namespace {

// Relies on ReceiveStep, which queues only datagrams that passed IsValidDatagram. Commands and
// directions not named here are dropped silently.
void DispatchOne(const Bytes& d, DatagramWindow& window) {
    const Header h = DecodeHeader(d);
    if ((h.command == kFindServers && h.direction == kDirectionReply) ||
        (h.command == kAnnouncement && h.direction == kDirectionRequest)) {
        // Only a whole description is taken; a short one is foreign.
        if (auto description = DecodeServerDescription(d)) window.AddOrUpdateServer(*description);
        return;
    }
    if (h.direction != kDirectionReply || (h.command != kSetProperties && h.command != kReboot)) return;
    auto reply = DecodeStatusReply(d);
    if (!reply || reply->status != 0) return;
    int row = -1;
    if (!RowOf(window, h.ethernet, row)) return;
    const std::string name = window.RowServerName(row);
    if (h.command == kSetProperties) {
        // The second button, No, is the default, so a hasty Enter does not restart a server.
        const int answer = Ui().MessageBox(LoadText(786, {{"|1", name}}),
                                           kStyleQuestionYesNo | kStyleDefaultSecond, LoadText(787));
        if (answer == kAnswerYes) window.QueueReboot(row);
    } else {
        Ui().MessageBox(LoadText(788, {{"|1", name}}), kStyleExclamation, "");
        // The list is emptied before the search is queued; the request leaves in a later send
        // step, so its answers fill a fresh list.
        window.ClearServerList();
        window.QueueFindServers();
    }
}

}  // namespace

void DispatchStep(DatagramStation& station, DatagramWindow& window) {
    const auto start = std::chrono::steady_clock::now();
    Bytes d;
    while (station.receiveQueue.Take(d)) {
        DispatchOne(d, window);
        // Tested after the work, so every step handles at least one queued datagram. With a budget
        // of 20 ms and 8 ms per datagram, the step stops after the third, at 24 ms.
        if (station.dispatchBudget.count() > 0 && std::chrono::steady_clock::now() - start >= station.dispatchBudget)
            return;
    }
}

void SendStep(DatagramStation& station, DatagramWindow& window) {
    Bytes d;
    if (!station.sendQueue.Take(d)) return;
    if (SendToBroadcast(station.sockets, d) == p::kSocketError && Fatal(station.sockets.lastError)) {
        Ui().MessageBox(LoadText(781, {{"|1", std::to_string(station.sockets.lastError)}}), kStyleStop,
                        "System Error");
        window.EndProgram();
    }
}

}  // namespace nimbrel::datagram
