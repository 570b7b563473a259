// SPDX-License-Identifier: MIT
// The command-line update keeps the PC awake like the dialog: logind's sleep
// lock from the first device's start to the last device's end, none for a dry
// run. Against a stand-in for logind on a private bus.
#include "CliFixture.h"

#include "cli/ExitStatus.h"
#include "support/FakeLogind.h"

#include <QCoreApplication>

#include <cstdio>

namespace {
using namespace std::chrono_literals;

FakeLogind *logind = nullptr;

class CliSleepLockTest : public CliFixture {
protected:
    CliSleepLockTest() { systemSleepLock = true; }
};

TEST_F(CliSleepLockTest, HeldWhileDevicesAreUpdated)
{
    const QList<SimulatedDevice> devices{cliModule(201), cliModule(202)};
    start(devices, 100);
    bool heldBeforeAnyDevice = false;
    QList<bool> heldAtProgress;
    console.errHook = [&](const QString &text) {
        if (text.startsWith(u"Listening"_s))
            heldBeforeAnyDevice = !logind->calls().isEmpty();
        else if (text.contains(u"%"_s))
            heldAtProgress.append(logind->calls().size() == 1 && logind->held(0));
    };

    EXPECT_EQ(run({u"update"_s, devices[0].ip, devices[1].ip, u"--listen"_s, u"3"_s}), ExitStatus::AllWell)
        << console.stdOut().toStdString();
    EXPECT_FALSE(heldBeforeAnyDevice);
    ASSERT_FALSE(heldAtProgress.isEmpty());
    EXPECT_FALSE(heldAtProgress.contains(false));
    ASSERT_EQ(logind->calls().size(), 1);
    EXPECT_EQ(logind->calls().first().what, u"sleep");
    EXPECT_EQ(logind->calls().first().who, u"tamsel-firmup-cli");
    EXPECT_EQ(logind->calls().first().mode, u"block");
    EXPECT_TRUE(logind->released(0, 5s));

    console.errHook = {};
    EXPECT_EQ(run({u"update"_s, devices[0].ip, u"--dry-run"_s, u"--listen"_s, u"3"_s}), ExitStatus::AllWell);
    EXPECT_EQ(logind->calls().size(), 1);
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    FakeLogind standIn;
    QString error;
    if (!standIn.start(&error) || !standIn.serve()) {
        std::fprintf(stderr, "no stand-in for logind: %s\n", qPrintable(error));
        return 1;
    }
    // Before anything in this process uses the system bus.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", standIn.busAddress().toUtf8());
    logind = &standIn;
    return RUN_ALL_TESTS();
}
