/*
 * Builds the engine from a default spec and checks its version number.
 */
#include <gtest/gtest.h>

#include "server/engine/engine.h"

TEST(EngineSmoke, Builds) {
    nimbrel::sim::ManualClock clock;
    nimbrel::sim::ServerEngine engine(nimbrel::sim::ServerSpec{}, clock);
    EXPECT_EQ(engine.Version(), 4103);
}
