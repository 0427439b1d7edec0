// One user action that may take long (a list fill, a window's load, a save):
// the requests under it give the windows a chance to run between them, the
// user sees its progress after a second, a list fill can be stopped with the
// rows so far kept, and every action ends after a bounded time.
//
// Actions nest: the time and the bound are the outermost one's, whether it
// may stop is the innermost one's. The busy state (EnterBusy) is an action
// that must finish, so every busy handler is bounded.
#pragma once

#include <cstdint>
#include <string>

namespace nimbrel {

// The bound of every action, in seconds: [Init] ActionTimeout of the settings
// file, kDefaultActionSeconds when missing or out of range. The file is read
// again only when it changed.
inline constexpr int kDefaultActionSeconds = 30;
inline constexpr int kMaxActionSeconds = 3600;
int ActionBoundSeconds();

class LongAction {
public:
    enum Kind { MustFinish, Stoppable };
    // caption: what the progress window is titled ("" keeps the outer one's).
    LongAction(std::string caption, Kind kind);
    ~LongAction();
    LongAction(const LongAction&) = delete;
    LongAction& operator=(const LongAction&) = delete;

    // A stoppable action that the bound cut short says so once, in a box
    // naming the rows it kept; call it after they are shown.
    void Finish(long rowsShown);

private:
    int id_;
};

// What the requests call between each other. Overdue: the bound has passed
// and the innermost action must finish (the caller raises its timeout error).
enum class PulseResult { Go, Overdue };
PulseResult ActionPulse();
// The error text of an overdue action (text 280 with its bound in seconds).
std::string ActionOverdueText();

// True once the innermost action, a stoppable one, was asked to stop (Cancel,
// or its bound passed): loops end there, keeping what they have read.
bool ActionStopped();
// Rows so far, and the total once known (-1 while not).
void ActionRows(long done, long total = -1);
bool ActionRunning();
// Counts the outermost actions begun: tells one action from the next.
unsigned long ActionSerial();

// How often the windows get a chance, at most (when a request begins).
inline constexpr int kPulseMilliseconds = 25;

// Tests: the bound in milliseconds instead of the setting (0 restores it).
void SetActionBoundForTests(int milliseconds);

}  // namespace nimbrel
