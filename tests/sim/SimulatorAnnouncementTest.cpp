// SPDX-License-Identifier: MIT
#include "AnnouncementReceiver.h"
#include "DeviceSimulator.h"

#include <gtest/gtest.h>

#include <QByteArray>

namespace {

// Starts a DeviceSimulator that announces to the port of an AnnouncementReceiver and checks who
// sent each datagram, what it holds and when it comes. The receiver is created first because start
// needs its port. Each simulated device has its own loopback address, so the source address tells
// the devices apart.
struct AnnouncementCase {
    const char *name;
    QString version;
    QByteArray announcement;
};

class SimulatorAnnouncement : public testing::TestWithParam<AnnouncementCase> {};

TEST_P(SimulatorAnnouncement, ArrivesFromTheDeviceAddress)
{
    const AnnouncementCase &row = GetParam();
    AnnouncementReceiver receiver;
    SimulatedDevice device;
    device.ip = QStringLiteral("127.0.6.9");
    device.version = row.version;
    device.announcement = row.announcement;
    device.announceIntervalMs = 200;
    DeviceSimulator simulator;
    ASSERT_TRUE(simulator.start({device}, 0, receiver.port));

    QByteArray payload;
    QString source;
    ASSERT_TRUE(receiver.receive(&payload, &source));
    EXPECT_EQ(source, device.ip);
    // A row with its own announcement must arrive byte for byte; an empty one leaves the simulator
    // to build the payload from the version.
    if (!row.announcement.isEmpty()) {
        EXPECT_EQ(payload, row.announcement);
    } else {
        // A binary head with zero bytes, then the status text the listener reads.
        const qsizetype text = payload.indexOf("Ver ");
        // Refuses both -1, where the text is missing, and 0, where no binary head comes before it.
        ASSERT_GT(text, 0);
        EXPECT_TRUE(payload.left(text).contains('\0'));
        // The comma ends the version, so "Ver 4.41" does not also accept a longer one such as
        // 4.410.
        EXPECT_TRUE(payload.mid(text).startsWith("Ver " + row.version.toLatin1() + ","));
    }
    // It keeps announcing.
    ASSERT_TRUE(receiver.receive(&payload, &source));
    EXPECT_EQ(source, device.ip);
}

// The override starts with a zero byte, so its length of 10 is spelled out: one zero and the nine
// characters of Ver2.38.3. Without it the array would be empty and the row would test the default.
INSTANTIATE_TEST_SUITE_P(
    Payloads, SimulatorAnnouncement,
    testing::Values(AnnouncementCase{"DefaultOldFirmware", QStringLiteral("2.38.3"), {}},
                    AnnouncementCase{"DefaultNewFirmware", QStringLiteral("4.41"), {}},
                    AnnouncementCase{"Override", QStringLiteral("2.38.3"), QByteArray("\0Ver2.38.3", 10)}),
    [](const testing::TestParamInfo<AnnouncementCase> &caseInfo) { return std::string(caseInfo.param.name); });

TEST(SimulatorAnnouncementTiming, SilentDeviceSendsNothing)
{
    AnnouncementReceiver receiver;
    SimulatedDevice device;
    device.ip = QStringLiteral("127.0.6.10");
    // An interval of 0 turns announcing off.
    device.announceIntervalMs = 0;
    DeviceSimulator simulator;
    ASSERT_TRUE(simulator.start({device}, 0, receiver.port));
    QByteArray payload;
    QString source;
    EXPECT_FALSE(receiver.receive(&payload, &source, 300));
}

TEST(SimulatorAnnouncementTiming, DelayedDeviceWaitsWithoutHoldingUpTheOthers)
{
    AnnouncementReceiver receiver;
    SimulatedDevice prompt;
    prompt.ip = QStringLiteral("127.0.6.40");
    prompt.announceIntervalMs = 50;
    // A copy, so the two devices differ only in address and delay.
    SimulatedDevice delayed = prompt;
    delayed.ip = QStringLiteral("127.0.6.41");
    // One hour, far longer than the test runs, so any datagram from this address is an error.
    delayed.announceDelayMs = 3600 * 1000;
    DeviceSimulator simulator;
    // The delayed device comes first in the list, so a simulator that waited for its devices in
    // turn would keep the prompt one silent.
    ASSERT_TRUE(simulator.start({delayed, prompt}, 0, receiver.port));
    QByteArray payload;
    QString source;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(receiver.receive(&payload, &source));
        EXPECT_EQ(source, prompt.ip);
    }
}

} // namespace
