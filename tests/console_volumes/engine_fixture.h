// A server of the default scenario (AURORA unless named; or of the scenario
// file given) in this process, on
// a stepped clock, as element 1 of the server table with its protocol file
// open. Open() does it again after a console window has made its own table.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "netmgt/channel.h"
#include "netmgt/server_table.h"
#include "server/engine/clock.h"
#include "server/engine/engine.h"
#include "tests/common/temp_dir.h"
#include "tests/netmgt/engine_channel.h"

namespace nimbrel::testing {

struct AuroraInProcess {
    explicit AuroraInProcess(const char* name = "AURORA", const std::string& scenarioFile = {})
        : sim(clock), name(name) {
        if (scenarioFile.empty()) sim.LoadDefaultScenario();
        else sim.LoadScenarioFile(scenarioFile);
        aurora = sim.Find(name);
        // The dialog texts as the server's shares hold them.
        for (const char* folder : {"/shares/AURORA/SYS/ADMIN", "/shares/AURORA/ADMIN"}) {
            const std::string at = std::string(folder).replace(8, 6, name);
            std::filesystem::create_directories(dir.Path() + at);
            dir.Write(at.substr(1) + "/SCREENS.TXT", aurora->ScreensText());
        }
        ::setenv("NIMBREL_SHARES_ROOT", (dir.Path() + "/shares").c_str(), 1);
        channel.AddServer(*aurora);
        ResetServerTableForTests();
        Open();
    }
    void Open() {
        if (ServerStructure.size() < 2) NetMgt_Init_ServerStructureElement(1, name, kProtocolNcp, true);
        ServerStructure[1].ServerName = name;
        ServerStructure[1].Protocol = kProtocolNcp;
        std::int16_t index = 1;
        opened = NetMgt_ServerProtocolEnable(index) == 0;
    }
    ~AuroraInProcess() {
        std::int16_t index = 1;
        NetMgt_ServerProtocolDisable(index);
        ::unsetenv("NIMBREL_SHARES_ROOT");
    }
    TempDir dir;
    sim::ManualClock clock;
    sim::Simulator sim;
    const char* name;
    sim::ServerEngine* aurora = nullptr;  // the server, whichever it is
    EngineChannel channel;
    bool opened = false;
};

}  // namespace nimbrel::testing
