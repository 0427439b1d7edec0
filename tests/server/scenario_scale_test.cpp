// The scale scenario of the console's volume list loads as described.
#include <gtest/gtest.h>

#include "server/engine/engine.h"

namespace nimbrel::sim {
namespace {

TEST(ScaleScenario, FiveHundredVolumesAndFourJukeboxes) {
    ManualClock clock;
    Simulator sim(clock);
    sim.LoadScenarioFile(std::string(NIMBREL_SOURCE_DIR) + "/server/scenario/scale-volumes.json");
    ServerEngine* e = sim.Find("VAULT500");
    ASSERT_NE(e, nullptr);
    const auto volumes = e->Volumes();
    EXPECT_EQ(volumes.size(), 500u);
    EXPECT_EQ(e->Jukeboxes().size(), 4u);
    // The comparisons below add as 0 or 1. A shelf above 0 counts as being in a jukebox, which
    // leaves 260 of the 500 volumes outside; a drive role other than 1 counts as a slave, and one
    // is enough.
    int inJukeboxes = 0, slaves = 0;
    for (const auto& v : volumes) {
        inJukeboxes += v.shelf > 0;
        slaves += v.driveRole != 1;
    }
    EXPECT_EQ(inJukeboxes, 240);
    EXPECT_GT(slaves, 0);
}

}  // namespace
}  // namespace nimbrel::sim
