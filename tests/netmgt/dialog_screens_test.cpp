// The operator-dialog poll: texts from the server's screens file, button
// marks, the waiting window, the time-out and the bound on the loop.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/error.h"
#include "common/texts.h"
#include "common/trace.h"
#include "netmgt/dialog_screens.h"
#include "tests/netmgt/netmgt_fixture.h"

namespace nimbrel::testing {
namespace {

// Time moves only when the poll waits, so ten minutes pass in an instant. The count of seconds
// runs on without limit and is folded to a day when read, which lets a test cross midnight: 86390
// plus 12 reads as 2.
class FakeClock : public DialogClock {
public:
    void Wait(int seconds) override {
        now += seconds;
        waited += seconds;
    }
    int SecondsSinceMidnight() override { return now % 86400; }
    int now = 0;
    int waited = 0;
};

// A 16-byte poll reply: dialog number at 0, status at 4 and the value for %u at 8. Status 0 means
// that the server has left its dialogs.
Bytes Status(std::uint32_t dialog, std::uint32_t status, std::uint16_t value = 0) {
    Bytes r(16, 0);
    PutU32(r, 0, dialog);
    PutU32(r, 4, status);
    PutU16(r, 8, value);
    return r;
}

// The out-parameters start at marks, -1 and "unchanged", so a test can tell a field that was set
// from one left alone.
class DialogTest : public NetMgtTest {
protected:
    void SetUp() override {
        NetMgtTest::SetUp();
        SetDialogClock(&clock);
        // The ADMIN share of the server, beside its SYS volume.
        std::filesystem::create_directories(dir.Path() + "/shares/ALPHA/ADMIN");
        dir.Write("shares/ALPHA/ADMIN/SCREENS.TXT",
                  "[Screens]\n"
                  "Line3=Insert disc %u\\nin the drive%r\n"
                  "Line4=Done%c\n"
                  "Line5=Really%%\n"
                  "Line6=Stop it?%a\n"
                  "Line7=Odd mark%x\n"
                  "Line10=Please wait\\nloading\n"
                  "Line11=Moving disc\n"
                  // Texts in the server's code page: CP1252 "Insérer", and
                  // CP932 "ソフト" whose first character ends in a backslash byte.
                  "Line20=Ins\xE9rer le disque\\n%c\n"
                  "Line21=\x83\x5Cn\x83t\x83g%c\n");
    }
    // The clock is a member of the fixture, so its pointer is withdrawn before the object goes
    // away.
    void TearDown() override {
        SetDialogClock(nullptr);
        NetMgtTest::TearDown();
    }
    std::int16_t Get() { return NetMgtGetDialogInformation(server, dialog, prompt, buttons); }

    FakeClock clock;
    std::int32_t dialog = -1;
    std::string prompt = "unchanged";
    std::int16_t buttons = -1;
};

// One poll does it all: %u becomes the value 3, the line break becomes a space, and %r is cut from
// the text and gives 69. The two seconds waited show that the poll waits before it reads.
TEST_F(DialogTest, ValueAndLineBreakAndRetryMark) {
    channel.QueueReply(0xF000, Status(3, 1, 3));
    EXPECT_EQ(Get(), 1);
    EXPECT_EQ(dialog, 3);
    EXPECT_EQ(prompt, "Insert disc 3 in the drive");
    EXPECT_EQ(buttons, 69);
    EXPECT_EQ(clock.waited, 2);
    ASSERT_EQ(channel.Reads().size(), 1u);
    EXPECT_EQ(channel.Reads()[0].code, 0xF000u);
    EXPECT_EQ(channel.Reads()[0].size, 16u);
    // The waiting window was never shown with a text, and is gone at the end.
    ASSERT_EQ(ui.WaitTexts().size(), 1u);
    EXPECT_EQ(ui.WaitTexts()[0], std::nullopt);
    EXPECT_TRUE(TraceStack().empty());
}

TEST_F(DialogTest, TheScreensFileIsOnTheAdminShare) {
    EXPECT_EQ(ScreensFilePath(ServerStructure[1]), "\\\\ALPHA\\ADMIN\\SCREENS.TXT");
}

TEST_F(DialogTest, PromptsAreConvertedFromTheServersCodePage) {
    struct {
        int bank;
        std::uint32_t dialog;
        const char* prompt;
    } cases[] = {
        {0, 20, "Insérer le disque "},
        // The byte pair 0x83 0x5C is one character: no line break is found in it.
        {kJapaneseBankOffset, 21, "ソnフト"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dialog);
        // The bank has to be set before the poll, because the file's bytes are converted with its
        // code page. Conversion must come before the search for line breaks, or the 0x5C inside
        // the first character would pair with the n after it.
        SetTextBankOffsetForTests(c.bank);
        channel.QueueReply(0xF000, Status(c.dialog, 1));
        EXPECT_EQ(Get(), 1);
        EXPECT_EQ(prompt, c.prompt);
        EXPECT_EQ(buttons, 64);
    }
    SetTextBankOffsetForTests(0);
}

TEST_F(DialogTest, ButtonMarks) {
    struct {
        std::uint32_t dialog;
        std::int16_t buttons;
        std::string prompt;
    } cases[] = {{4, 64, "Done"}, {5, 64, "Really"}, {6, 65, "Stop it?"}, {7, -1, "Odd mark"}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.dialog);
        // Resetting to -1 shows that the unknown mark %x leaves the buttons alone, although it is
        // still cut from the prompt.
        buttons = -1;
        channel.QueueReply(0xF000, Status(c.dialog, 1));
        EXPECT_EQ(Get(), 1);
        EXPECT_EQ(buttons, c.buttons);
        EXPECT_EQ(prompt, c.prompt);
    }
}

// Dialog 10 is polled twice but its text is shown once; a new text appears only when the dialog
// changes. The two DoEvents calls match the two texts, not the three informing polls.
TEST_F(DialogTest, InformingDialogsShowTheWaitingWindowUntilOneAsksForAKey) {
    channel.QueueReply(0xF000, Status(10, 1));
    channel.QueueReply(0xF000, Status(10, 1));
    channel.QueueReply(0xF000, Status(11, 1));
    channel.QueueReply(0xF000, Status(6, 1));
    EXPECT_EQ(Get(), 1);
    EXPECT_EQ(dialog, 6);
    EXPECT_EQ(buttons, 65);
    EXPECT_EQ(channel.Reads().size(), 4u);
    EXPECT_EQ(clock.waited, 8);
    std::vector<std::optional<std::string>> shown = {"Please wait loading", "Moving disc", std::nullopt};
    EXPECT_EQ(ui.WaitTexts(), shown);
    EXPECT_EQ(ui.DoEventsCalls(), 2);
}

// Status 0 ends the poll with 0, yet the prompt has already been filled from the file.
TEST_F(DialogTest, ServerLeavingItsDialogsEndsThePoll) {
    channel.QueueReply(0xF000, Status(11, 0));
    EXPECT_EQ(Get(), 0);
    EXPECT_EQ(prompt, "Moving disc");
    EXPECT_EQ(ui.WaitTexts().size(), 1u);  // only the unload
}

TEST_F(DialogTest, MissingTextRaisesError66AndHidesTheWaitingWindow) {
    channel.QueueReply(0xF000, Status(77, 1));
    try {
        Get();
        FAIL();
    } catch (const RaisedError& e) {
        EXPECT_EQ(e.Number(), 66);
        EXPECT_EQ(e.Source(), "Get dialog screen form server");
        EXPECT_EQ(e.Description(), "Cannot find dialog screen number 77 .");
    }
    EXPECT_EQ(ui.WaitTexts().back(), std::nullopt);
    // An error leaves the procedure's entry on the trace stack, where a normal return takes it
    // off.
    ASSERT_EQ(TraceStack().size(), 1u);
    EXPECT_EQ(TraceStack()[0], "NetWFunc / NetMgtGetDialogInformation");
}

// Polls are two seconds apart and the dialog is first seen at poll 1, so poll 301 is 600 seconds
// later, which is still allowed, and poll 302 is at 602. In the second run the clock falls back to
// 0 on the way, and the elapsed time must allow for that.
TEST_F(DialogTest, DialogStuckForMoreThanTenMinutesTimesOut) {
    for (int start : {1000, 86400 - 10}) {  // the second crosses midnight
        SCOPED_TRACE(start);
        clock.now = start;
        channel.ClearLog();
        channel.SetStandingReply(0xF000, Status(10, 1));
        ui.QueueAnswer(kAnswerOk);
        EXPECT_EQ(Get(), 0);
        // Appeared after the first wait; 601 s later is the 302nd poll.
        EXPECT_EQ(channel.Reads().size(), 302u);
        ASSERT_FALSE(ui.Boxes().empty());
        EXPECT_EQ(ui.Boxes().back().text, "Server is not responding !");
        EXPECT_EQ(ui.Boxes().back().title, "Operation timed out");
        EXPECT_EQ(ui.Boxes().back().style, 48);
    }
}

TEST_F(DialogTest, EndlessChangingDialogsAreBoundedAndLogged) {
    OpenLog();
    // Alternating two dialogs keeps restarting the ten-minute limit, so the pass limit alone can
    // end the loop. One reply more than the limit is queued, so the poll does not stop for want of
    // replies.
    for (int i = 0; i <= kDialogMaxPasses; ++i) channel.QueueReply(0xF000, Status(i % 2 ? 10 : 11, 1));
    ui.QueueAnswer(kAnswerOk);
    EXPECT_EQ(Get(), 0);
    EXPECT_EQ(channel.Reads().size(), static_cast<std::size_t>(kDialogMaxPasses));
    EXPECT_NE(LogText().find("***** ERROR: NetMgtGetDialogInformation: the server kept its dialogs going"),
              std::string::npos);
    EXPECT_EQ(ui.Boxes().size(), 1u);
}

// The dialog is polled again before a key goes out. With 5 showing instead of 4 the call returns 0
// and writes nothing, so an answer cannot reach the wrong question; with 4 showing, one write
// follows and the reply's leading 7 is returned.
TEST_F(DialogTest, KeyIsNotSentWhenTheServerHasMovedOn) {
    channel.QueueReply(0xF000, Status(5, 1));
    std::int32_t d = 4;
    EXPECT_EQ(NetMgtReturnDialogKey(server, d, "%c"), 0);
    EXPECT_TRUE(channel.Writes().empty());

    channel.QueueReply(0xF000, Status(4, 1));
    channel.QueueReply(0x0800, Hex("07 00 00 00 FF FF FF FF FF FF FF FF"));
    EXPECT_EQ(NetMgtReturnDialogKey(server, d, "%c"), 7);
    EXPECT_EQ(channel.Writes().size(), 1u);
}

}  // namespace
}  // namespace nimbrel::testing
