// What a remote console sees change and what it leaves behind: the states
// it announced, and other workstations whose connections come and go on the
// clock.
#include <algorithm>

#include "server/engine/engine_state.h"

namespace nimbrel::sim {

namespace {

std::string VisitorAddress(std::uint32_t serial) {
    return "127.0.30." + std::to_string(1 + (serial - 1) % 254);
}

void Arrive(State& s, VisitorSlot& slot) {
    const std::uint32_t serial = ++s.visitors.serial;
    const int type = serial % 2 ? kSessionNetWare : kSessionMicrosoft;
    slot.connection = OpenSessionLocked(s, "VISITOR" + std::to_string(serial), VisitorAddress(serial), type);
}

void Leave(State& s, VisitorSlot& slot) {
    // A connection that was dropped meanwhile (disconnect, reboot) may carry
    // someone else's number by now: only our visitor's own session goes.
    auto it = s.sessions.find(slot.connection);
    if (slot.connection && it != s.sessions.end() && it->second.userName.rfind("VISITOR", 0) == 0)
        DropSession(s, slot.connection);
    slot.connection = 0;
}

}  // namespace

void AdvanceVisitors(State& s) {
    Visitors& v = s.visitors;
    if (v.slots.empty() || v.stayMs <= 0) return;
    const bool down = s.faults.vanished || s.downUntilMs >= 0;
    for (VisitorSlot& slot : v.slots) {
        if (s.now < slot.leaveAtMs) continue;
        // A long step of the clock: only the last change of each slot matters.
        const std::int64_t behind = (s.now - slot.leaveAtMs) / v.stayMs;
        slot.leaveAtMs += behind * v.stayMs;
        Leave(s, slot);
        if (!down) Arrive(s, slot);
        slot.leaveAtMs += v.stayMs;
    }
}

std::vector<ServerEngine::ConsoleAnnouncement> ServerEngine::ConsoleStates() const {
    std::lock_guard lock(mutex_);
    return state_->consoleStates;
}

void ServerEngine::SetVisitors(std::uint32_t count, std::int64_t stayMs) {
    std::lock_guard lock(mutex_);
    State& s = *state_;
    s.now = std::max(s.now, clock_.NowMs());
    for (VisitorSlot& slot : s.visitors.slots) Leave(s, slot);
    s.visitors.slots.clear();
    s.visitors.stayMs = std::max<std::int64_t>(1, stayMs);
    count = std::min<std::uint32_t>(count, s.spec.maxUsers);
    for (std::uint32_t k = 0; k < count; ++k) {
        VisitorSlot slot;
        Arrive(s, slot);
        // Spread: the first leaves after stayMs / count, the last after stayMs.
        slot.leaveAtMs = s.now + s.visitors.stayMs * (k + 1) / count;
        s.visitors.slots.push_back(slot);
    }
}

}  // namespace nimbrel::sim
