// SPDX-License-Identifier: MIT
// The program's signal handling, installed in this test process as the
// program installs it (first thing in main).

#include "cli/ExitStatus.h"
#include "cli/Interruption.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

#include <unistd.h>

// Once updates have begun, the first signal only asks to stop, and the run
// later ends with that signal's status. (A second signal would end this
// process, so one case only.)
TEST(Interruption, GracefulStopKeepsTheStatusOfItsSignal)
{
    EXPECT_EQ(Interruption::stopStatus(), ExitStatus::Interrupted);
    Interruption::beginGracefulStop();
    ASSERT_EQ(::kill(::getpid(), SIGTERM), 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!Interruption::stopFlag().load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_TRUE(Interruption::stopFlag().load());
    EXPECT_EQ(Interruption::stopStatus(), ExitStatus::Terminated);
}

int main(int argc, char **argv)
{
    Interruption::install();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
