// GoogleTest fixture over AccountsWorld: started before each test, stopped
// after it, with a scripted user that fails the test on any unexpected box.
#pragma once

#include <gtest/gtest.h>

#include "common/trace.h"
#include "tests/admin/accounts_world.h"
#include "tests/support/scripted_ui.h"

namespace nimbrel::testing {

class AccountsTest : public ::testing::Test, public AccountsWorld {
protected:
    void SetUp() override { Start(); }
    void TearDown() override {
        Stop();
        EXPECT_TRUE(TraceStack().empty());
    }

    ScriptedUi ui;
};

}  // namespace nimbrel::testing
