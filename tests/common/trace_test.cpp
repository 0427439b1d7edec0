/*
 * Checks the log file, the in-memory trace stack and the error report that ties them together.
 * Entries are pushed and popped by hand or by a TraceScope; with the flag on they are also written
 * to the log, indented by depth. ReportError shows a box, logs the error and cuts the stack back
 * to a depth noted earlier. Stack, flag, log and program identity are shared by the whole process,
 * so the fixture resets the trace around each test and gives it fresh folders.
 */
#include "common/trace.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "common/error.h"
#include "common/texts.h"
#include "tests/common/temp_dir.h"
#include "tests/support/scripted_ui.h"

namespace nimbrel {
namespace {

const TextEntry kTable[] = {
#include "common/texts_shared.inc"
};

class TraceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("NIMBREL_CONFIG_DIR", config.Path().c_str(), 1);
        ClearTextTablesForTests();
        InstallTextTable(kTable);
        ProgramIdentity id;
        id.exeName = "Corvane";
        id.build = "11";
        id.buildDate = "June 22, 1998";
        // With no LogFilesPath in the settings, a program that is not installed logs to its own
        // folder, so the log lands where Log() reads it.
        id.programFolder = logs.Path();
        SetProgramIdentity(id);
        ResetTraceForTests();
    }
    void TearDown() override {
        // Done while the config and logs folders still exist; they go only when the fixture itself
        // is destroyed.
        ResetTraceForTests();
        ::unsetenv("NIMBREL_CONFIG_DIR");
    }
    std::string Log() const { return logs.Read("Corvane.Log"); }
    // The log without its five header lines.
    std::string Body() const {
        std::string all = Log();
        std::size_t pos = 0;
        // Each round moves pos just past the next line end. The five are the name, version, build
        // date, an empty line and the start marker, so this needs a log whose header was written.
        for (int i = 0; i < 5; ++i) pos = all.find("\r\n", pos) + 2;
        return all.substr(pos);
    }
    testing::TempDir config, logs;
};

TEST_F(TraceTest, HeaderLinesAndEndMarker) {
    LogOpen();
    LogClose();
    std::string log = Log();
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // that the log begins with this text.
    EXPECT_EQ(log.rfind("Corvane log file\r\nVersion: 4.10c Build 11\r\nBuild date: June 22, 1998\r\n\r\n"
                        "******* Log file Start: ",
                        0),
              0u)
        << log;
    EXPECT_NE(log.find(" *******\r\n******* Logfile End: "), std::string::npos) << log;
    // The flag stays on after close, and a second close writes nothing.
    EXPECT_EQ(LogFlag(), -1);
    LogClose();
    EXPECT_EQ(Log(), log);
}

TEST_F(TraceTest, FlagOffKeepsStackInMemoryAndPopsOnEmptyAreHarmless) {
    LogOpen();
    // A pop on an empty stack must leave the depth at 0; a count of -1 would shift the entries
    // pushed next.
    TracePop();
    EXPECT_EQ(TraceDepth(), 0);
    TracePush("NetWFunc", "NetMgtGetServerEditCount");
    TracePush("NetWFunc", "NetMgtGetVolumesInfo, FirstVolumeNumber=9", {"x", "7"});
    EXPECT_EQ(TraceDepth(), 2);
    ASSERT_EQ(TraceStack().size(), 2u);
    EXPECT_EQ(TraceStack()[0], "NetWFunc / NetMgtGetServerEditCount");
    EXPECT_EQ(TraceStack()[1], "NetWFunc / NetMgtGetVolumesInfo, FirstVolumeNumber=9 ; x ; 7");
    TracePop();
    TracePop();
    TracePop();
    EXPECT_EQ(TraceDepth(), 0);
    // LogOpen has still written the header, which Body() skips; only the trace lines must be
    // absent.
    EXPECT_EQ(Body(), "");  // nothing written with the flag off
}

TEST_F(TraceTest, FlagOnWritesIndentedTraceAndReportKeepsHandlerIndent) {
    testing::ScriptedUi ui;
    ui.QueueAnswer(kAnswerOk);
    SetLogFlag(-1);
    LogOpen();
    TracePush("frmRemoteConsole", "c3dMount_Click");
    // Noted after the handler's own push, so the value is 1 and the handler's entry survives the
    // unwinding.
    std::int16_t depth = TraceDepth();
    TracePush("NetWFunc", "NetMgtJBMountDisc");
    TracePush("NetWFunc", "Inner");
    // Cuts the depth from 3 to 1, which is why the next log line has one leading blank. With the
    // flag on, the entries are in the log already and no stack dump is added.
    ReportError(depth, 5, "Remote Management Protocol", "bad");
    LogLine("after");
    // The first pop removes the handler's entry, the second finds the stack empty.
    TracePop();
    TracePop();
    EXPECT_EQ(TraceDepth(), 0);
    EXPECT_EQ(Body(),
              "frmRemoteConsole / c3dMount_Click\r\n"
              " NetWFunc / NetMgtJBMountDisc\r\n"
              "  NetWFunc / Inner\r\n"
              "***** ERROR: Source: Remote Management Protocol\r\nError description: bad\r\n"
              " after\r\n");
}

TEST_F(TraceTest, ReportErrorShowsBoxDumpsAndUnwindsToDepth) {
    testing::ScriptedUi ui;
    ui.QueueAnswer(kAnswerOk);
    LogOpen();
    TracePush("frmRemoteConsole", "c3dMount_Click");
    std::int16_t depth = TraceDepth();
    TracePush("NetWFunc", "NetMgtJBMountDisc");
    // The flag is off here, so the log has no trace lines yet and the report writes the stack out
    // itself.
    ReportError(depth, 5, "Remote Management Protocol", "Protocol error");
    ASSERT_EQ(ui.Boxes().size(), 1u);
    EXPECT_EQ(ui.Boxes()[0].text, "An error was detected in 'Remote Management Protocol'.\r\nProtocol error");
    EXPECT_EQ(ui.Boxes()[0].title, "Error");
    EXPECT_EQ(ui.Boxes()[0].style, 48);
    // The dump runs from the newest entry to the oldest. It includes the handler's own entry,
    // although that one stays on the stack.
    EXPECT_EQ(Body(),
              "***** ERROR: Source: Remote Management Protocol\r\n"
              "Error description: Protocol error\r\n"
              "----------------------\r\n"
              "Trace stack of events:\r\n"
              "NetWFunc / NetMgtJBMountDisc\r\n"
              "frmRemoteConsole / c3dMount_Click\r\n"
              "----------------------\r\n");
    EXPECT_EQ(TraceDepth(), 1);
    // A depth at or above the stack size dumps and removes nothing.
    DumpTraceStack(5);
    EXPECT_EQ(TraceDepth(), 1);
}

TEST_F(TraceTest, LogErrorWithNumberAndDescription) {
    LogOpen();
    // A number and a description give two lines: the number with its standard text, then the
    // description as passed.
    LogError(53, "Could not open protocol file!");
    EXPECT_EQ(Body(), "***** ERROR: (53) File not found\r\n***** ERROR: Could not open protocol file!\r\n");
}

TEST_F(TraceTest, EachNumberIsToldFromItsOwnTable) {
    LogOpen();
    // The same 5 has a different meaning in the default space and among system errors, so the
    // number alone does not select the text.
    LogError(ErrorNumber(5));
    LogError(ErrorNumber(5, ErrorSpace::System));
    LogError(ErrorNumber(10035, ErrorSpace::Socket));
    LogError(ErrorNumber(10048, ErrorSpace::Socket));
    EXPECT_EQ(Body(),
              "***** ERROR: (5) Invalid procedure call or argument\r\n"
              "***** ERROR: (5) Input/output error\r\n"
              "***** ERROR: (10035) Nothing to receive yet on a non-blocking socket\r\n"
              "***** ERROR: (10048) The address and port are already in use\r\n");
}

TEST_F(TraceTest, UnwritableFolderMeansNoLogButEverythingWorks) {
    ::setenv("NIMBREL_CONFIG_DIR", config.Path().c_str(), 1);
    // This folder was not created, so the log cannot be opened there; an empty LogPath() is how
    // that shows.
    config.Write("mavren.ini", "[Init]\nLogFilesPath=" + logs.Path() + "/missing/folder\n");
    testing::ScriptedUi ui;
    ui.QueueAnswer(kAnswerOk);
    LogOpen();
    EXPECT_EQ(LogPath(), "");
    TracePush("A", "B");
    // Without a source the box says Unknown, and without a description its second line is left
    // out. Depth 0 empties the whole stack.
    ReportError(0, std::nullopt, std::nullopt, std::nullopt);
    EXPECT_EQ(ui.Boxes().size(), 1u);
    EXPECT_EQ(ui.Boxes()[0].text, "An error was detected in 'Unknown'.");
    EXPECT_EQ(TraceDepth(), 0);
    LogClose();
}

TEST_F(TraceTest, AnUnwritableProgramFolderLogsToTheUserStateFolder) {
    testing::TempDir state;
    ProgramIdentity id = GetProgramIdentity();
    // The folder does not exist, so the first choice fails and the log has to move to the state
    // folder.
    id.programFolder = logs.Path() + "/not-there";
    SetProgramIdentity(id);
    ::setenv("XDG_STATE_HOME", state.Path().c_str(), 1);
    LogOpen();
    ::unsetenv("XDG_STATE_HOME");
    // The path was settled when the log opened, so it still holds after XDG_STATE_HOME has been
    // removed.
    EXPECT_EQ(LogPath(), state.Path() + "/nimbrel/Corvane.Log");
    LogClose();
    EXPECT_NE(state.Read("nimbrel/Corvane.Log").find("Corvane log file"), std::string::npos);
}

// Run as root an installed program could write its own folder; its log still
// goes to the state folder. A folder chosen in the settings wins for both.
TEST_F(TraceTest, InstalledProgramsLogToTheStateFolderNeverBesideThemselves) {
    struct Case {
        bool installed;
        bool chosenFolder;
        const char* expectedIn;  // "program", "state" or "chosen"
    } cases[] = {{false, false, "program"}, {true, false, "state"}, {true, true, "chosen"}};
    for (const auto& c : cases) {
        // New folders in each round, so a log left by an earlier case cannot be taken for this
        // one's.
        testing::TempDir state, chosen, program;
        ProgramIdentity id = GetProgramIdentity();
        id.programFolder = program.Path();
        id.installed = c.installed;
        SetProgramIdentity(id);
        // Written in both cases, since an empty file also removes the LogFilesPath of an earlier
        // round.
        config.Write("mavren.ini", c.chosenFolder ? "[Init]\nLogFilesPath=" + chosen.Path() + "\n" : "");
        ::setenv("XDG_STATE_HOME", state.Path().c_str(), 1);
        LogOpen();
        ::unsetenv("XDG_STATE_HOME");
        const std::string expected = std::string(c.expectedIn) == "program" ? program.File("Corvane.Log")
                                     : std::string(c.expectedIn) == "state" ? state.File("nimbrel/Corvane.Log")
                                                                            : chosen.File("Corvane.Log");
        EXPECT_EQ(LogPath(), expected) << c.expectedIn;
        LogClose();
        // The expected log must exist and the other two must not, which also catches a log opened
        // in two places.
        for (const std::string& f : {program.File("Corvane.Log"), state.File("nimbrel/Corvane.Log"),
                                     chosen.File("Corvane.Log")})
            EXPECT_EQ(std::filesystem::exists(f), f == expected) << f;
        // The next round opens its log from a clean state, as a test of its own would.
        ResetTraceForTests();
    }
}

TEST_F(TraceTest, LogFilesPathWithTrailingSeparatorStillOpens) {
    config.Write("mavren.ini", "[Init]\nLogFilesPath=" + logs.Path() + "/\n");
    LogOpen();
    // The folder and the file name are joined with a slash without trimming the setting. The
    // system treats the doubled slash as one, so the file still opens.
    EXPECT_EQ(LogPath(), logs.Path() + "//Corvane.Log");
    EXPECT_NE(Log().find("Corvane log file"), std::string::npos);
}

TEST_F(TraceTest, TraceScopePopsOnNormalExitOnlyAndErrorsCarryTheirParts) {
    {
        TraceScope scope("NetWFunc", "Fine");
        EXPECT_EQ(TraceDepth(), 1);
    }
    EXPECT_EQ(TraceDepth(), 0);
    try {
        // The scope is destroyed before the handler below runs, yet its entry must stay: the
        // destructor has to tell leaving by an exception from a normal exit.
        TraceScope scope("NetWFunc", "Failing");
        throw RaisedError(5, "Remote Management Protocol", "desc");
    } catch (const RaisedError& e) {
        EXPECT_EQ(e.Number(), 5);
        EXPECT_EQ(e.Source(), "Remote Management Protocol");
        EXPECT_EQ(e.Description(), "desc");
    }
    EXPECT_EQ(TraceDepth(), 1);  // left for ReportError to unwind
}

}  // namespace
}  // namespace nimbrel
