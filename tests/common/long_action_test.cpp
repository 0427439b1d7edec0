// Who may stop: the user's Cancel stops the innermost action only when it is
// a stoppable one, and what was asked of it ends with it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "common/event_slices.h"
#include "common/helpers.h"
#include "common/long_action.h"
#include "common/settings.h"
#include "common/texts.h"
#include "tests/common/temp_dir.h"
#include "tests/support/scripted_ui.h"

namespace nimbrel::testing {
namespace {

class CancellingUi : public ScriptedUi {
public:
    bool ActionPulse(const ActionProgress& p) override {
        last = p;
        return true;  // the user presses Cancel at once
    }
    void ActionEnded() override { ++ended; }
    ActionProgress last;
    int ended = 0;
};

const TextEntry kTexts[] = {
#include "common/texts_shared.inc"
};

void Pulse() {
    std::this_thread::sleep_for(std::chrono::milliseconds(kPulseMilliseconds + 5));
    EXPECT_EQ(ActionPulse(), PulseResult::Go);
}

struct Case {
    const char* name;
    bool busyAround;  // EnterBusy first, as a handler does
    LongAction::Kind inner;
    bool stopped;  // inside the inner action, after Cancel
};

TEST(LongActionTest, CancelStopsOnlyAStoppableInnermostAction) {
    const Case cases[] = {
        {"a list fill", false, LongAction::Stoppable, true},
        {"a save", false, LongAction::MustFinish, false},
        {"a list fill in a busy handler", true, LongAction::Stoppable, true},
        {"a save in a busy handler", true, LongAction::MustFinish, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CancellingUi ui;
        if (c.busyAround) EnterBusy();
        {
            LongAction inner("Users", c.inner);
            ActionRows(7, 40);
            Pulse();
            EXPECT_EQ(ActionStopped(), c.stopped);
            EXPECT_EQ(ui.last.caption, "Users");
            EXPECT_EQ(ui.last.stoppable, c.inner == LongAction::Stoppable);
            EXPECT_EQ(ui.last.done, 7);
            EXPECT_EQ(ui.last.total, 40);
        }
        EXPECT_FALSE(ActionStopped());
        EXPECT_EQ(ActionRunning(), c.busyAround);  // the busy state is an action of its own
        EXPECT_EQ(ui.ended, c.busyAround ? 0 : 1);
        LeaveBusy();
        EXPECT_FALSE(ActionRunning());
        EXPECT_EQ(ui.ended, 1);
    }
}

// The bound cuts a stoppable fill: it is told once, with the rows it kept.
TEST(LongActionTest, AFillCutByItsBoundSaysSoOnce) {
    ClearTextTablesForTests();
    InstallTextTable(kTexts);
    ScriptedUi ui;
    ui.QueueAnswer(kAnswerOk);
    SetActionBoundForTests(1000);
    {
        LongAction fill("Users", LongAction::Stoppable);
        std::this_thread::sleep_for(std::chrono::milliseconds(1010));
        EXPECT_EQ(ActionPulse(), PulseResult::Go);
        EXPECT_TRUE(ActionStopped());
        fill.Finish(12);
        fill.Finish(12);
    }
    SetActionBoundForTests(0);
    ASSERT_EQ(ui.Boxes().size(), 1u);
    EXPECT_EQ(ui.Boxes()[0].text, LoadText(281, {{"|1", "1"}, {"|2", "12"}}));
    ClearTextTablesForTests();
    EXPECT_EQ(ui.Boxes()[0].title, "Users");
}

// The bound is kept between actions, so every way the settings file can
// change must reach the next action: a save, an edit in place, a new file,
// a removed one, a value out of range.
TEST(ActionBoundSettingTest, EveryChangeReachesTheNextAction) {
    TempDir dir;
    ::setenv("NIMBREL_CONFIG_DIR", dir.Path().c_str(), 1);
    ClearTextTablesForTests();
    InstallTextTable(kTexts);
    struct Step {
        const char* name;
        std::function<void()> change;
        int seconds;
    };
    const Step steps[] = {
        {"no settings file", [] {}, kDefaultActionSeconds},
        {"a new file", [&] { dir.Write("mavren.ini", "[Init]\nActionTimeout=5\n"); }, 5},
        {"saved by the program", [] { WriteSettingText("Init", "ActionTimeout", "7", "mavren.ini"); }, 7},
        {"edited in place", [&] { dir.Write("mavren.ini", "[Init]\nActionTimeout=120\n"); }, 120},
        {"out of range", [] { WriteSettingText("Init", "ActionTimeout", "0", "mavren.ini"); }, kDefaultActionSeconds},
        {"back in range", [] { WriteSettingText("Init", "ActionTimeout", "9", "mavren.ini"); }, 9},
        {"the key removed", [] { WriteSettingText("Init", "ActionTimeout", std::nullopt, "mavren.ini"); },
         kDefaultActionSeconds},
        {"a file under another case", [&] {
             std::filesystem::remove(dir.File("mavren.ini"));
             dir.Write("MAVREN.INI", "[Init]\nActionTimeout=11\n");
         }, 11},
        {"the file removed", [&] { std::filesystem::remove(dir.File("MAVREN.INI")); }, kDefaultActionSeconds},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        EXPECT_EQ(ActionBoundSeconds(), step.seconds);
        // The second asking (the kept answer) agrees with the first.
        EXPECT_EQ(ActionBoundSeconds(), step.seconds);
        LongAction save("", LongAction::MustFinish);
        EXPECT_EQ(ActionOverdueText(), LoadText(280, {{"|1", std::to_string(step.seconds)}}));
    }
    ClearTextTablesForTests();
    ::unsetenv("NIMBREL_CONFIG_DIR");
}

// Work done in slices lets the windows run once a slice has passed, and not
// at every item (a thousand quick items are a handful of slices at most).
TEST(EventSlicesTest, WindowsRunOncePerSlice) {
    ScriptedUi ui;
    EventSlices slices;
    std::this_thread::sleep_for(std::chrono::milliseconds(kPulseMilliseconds + 5));
    slices.Step();
    EXPECT_EQ(ui.DoEventsCalls(), 1);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 1000; ++i) slices.Step();
    const auto slicesPassed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count() /
        kPulseMilliseconds;
    EXPECT_LE(ui.DoEventsCalls(), 2 + slicesPassed);
}

}  // namespace
}  // namespace nimbrel::testing
