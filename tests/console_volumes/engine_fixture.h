// The default scenario's AURORA in this process, on a stepped clock, as
// element 1 of the server table with its protocol file open.
#pragma once

#include <cstdlib>
#include <filesystem>

#include "netmgt/channel.h"
#include "netmgt/server_table.h"
#include "server/engine/clock.h"
#include "server/engine/engine.h"
#include "tests/common/temp_dir.h"
#include "tests/netmgt/engine_channel.h"

namespace nimbrel::testing {

struct AuroraInProcess {
    AuroraInProcess() : sim(clock) {
        sim.LoadDefaultScenario();
        aurora = sim.Find("AURORA");
        // The dialog texts as the server's shares hold them.
        for (const char* folder : {"/shares/AURORA/SYS/ADMIN", "/shares/AURORA/ADMIN"}) {
            std::filesystem::create_directories(dir.Path() + folder);
            dir.Write(std::string(folder).substr(1) + "/SCREENS.TXT", aurora->ScreensText());
        }
        ::setenv("NIMBREL_SHARES_ROOT", (dir.Path() + "/shares").c_str(), 1);
        channel.AddServer(*aurora);
        ResetServerTableForTests();
        NetMgt_Init_ServerStructureElement(1, "AURORA", kProtocolNcp, true);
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
    sim::ServerEngine* aurora = nullptr;
    EngineChannel channel;
    bool opened = false;
};

}  // namespace nimbrel::testing
