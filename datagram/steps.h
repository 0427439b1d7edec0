// The IP setter's datagram module: its socket set, the send and receive
// queues and the three steps that its 55-millisecond timer runs in turn.
// The window is reached through DatagramWindow only.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "datagram/format.h"
#include "datagram/rings.h"
#include "datagram/sockets.h"

namespace nimbrel::datagram {

// What the dispatcher needs from the main window.
class DatagramWindow {
public:
    virtual ~DatagramWindow() = default;
    // A 58-byte server description (command 1 answer or command 4 announcement).
    virtual void AddOrUpdateServer(const ServerDescription& description) = 0;
    // Index into the found-server table, or -1.
    virtual int FindServerByEthernet(const EthernetAddress& ethernet) = 0;
    // Row element showing server number n (index + 1), or -1.
    virtual int FindRowByNumber(int number) = 0;
    // The server name caption of a row.
    virtual std::string RowServerName(int row) = 0;
    virtual void ClearServerList() = 0;
    virtual void QueueFindServers() = 0;
    virtual void QueueReboot(int row) = 0;
    // A send or receive failed for good: the program ends.
    virtual void EndProgram() = 0;
};

// Places of the receive queue. One receive step takes up to this many less
// one and one dispatch step handles them all: some 800 answers a second at
// the three-tick cadence, while one step's rows stay a short piece of work.
inline constexpr int kReceiveQueueEntries = 128;
// Reads of one receive step at most, valid or not: a flood of foreign
// datagrams must not hold the window.
inline constexpr int kMaxReadsPerStep = 4 * kReceiveQueueEntries;

struct DatagramStation {
    SocketSet sockets;
    DatagramRing sendQueue;
    DatagramRing receiveQueue{kReceiveQueueEntries};
    std::int16_t timerPhase = 0;
    bool socketsOpen = false;
    // Set while a step runs, so that ticks falling due while one of its
    // message boxes is open wait until it is closed.
    bool inStep = false;
    // A dispatch step that has run this long leaves the rest queued for the
    // next one, so that the window can paint in between; zero: no bound.
    std::chrono::milliseconds dispatchBudget{0};
};

// One tick: phase = (phase + 1) mod 3; 0 receives, 1 dispatches, 2 sends.
// A tick that arrives while a step is still running does nothing.
void TimerPhase(DatagramStation& station, DatagramWindow& window);

// Takes every valid datagram the socket holds, up to the receive queue's
// free places (and kMaxReadsPerStep reads).
void ReceiveStep(DatagramStation& station, DatagramWindow& window);
// Handles the queued datagrams oldest first: all of them, or as many as
// the station's dispatch budget allows.
void DispatchStep(DatagramStation& station, DatagramWindow& window);
// Sends the oldest queued datagram: one per three ticks, as ever.
void SendStep(DatagramStation& station, DatagramWindow& window);

}  // namespace nimbrel::datagram
