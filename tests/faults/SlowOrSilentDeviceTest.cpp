// SPDX-License-Identifier: MIT
#include "FaultFixture.h"
#include "channel/ChannelStatus.h"

namespace {

using SlowOrSilentDeviceTest = FaultFixture;

// One byte at a time, far apart: every receive holds a single byte of some
// reply, so nothing the module says can be recognised.
SimulatedDevice drippingModule(int host)
{
    SimulatedDevice device = faultModule(host);
    device.replyPieces = 100000;
    device.pieceGapMs = 100;
    return device;
}

TEST_F(SlowOrSilentDeviceTest, DrippingDeviceIsListedWithoutItsAddressSuffix)
{
    const SimulatedDevice device = drippingModule(50);
    start({device});

    const DeviceTable rows = scan();

    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first().name, u"Wifly-GSX-"_s);
    EXPECT_EQ(rows.first().ipAddress, device.ip);
    EXPECT_TRUE(owner.messages.isEmpty());
}

TEST_F(SlowOrSilentDeviceTest, DrippingDeviceIsNotUpdated)
{
    const SimulatedDevice device = drippingModule(51);
    start({device});

    update(device.ip);

    EXPECT_EQ(owner.messages, QList<int>{TextId::NoInternetAccess});
    EXPECT_FALSE(simulator.commands(device.ip).contains(u"ls"_s));
}

// Accepts every connection and never sends a byte.
TEST_F(SlowOrSilentDeviceTest, MuteDeviceFailsEveryOperationQuietly)
{
    SimulatedDevice device = faultModule(52);
    device.greeting.clear();
    device.silentAfter = u"$$$"_s;
    start({device});

    EXPECT_TRUE(scan().isEmpty());
    // The login connects once for nothing, then again, and a third time after
    // the silent probe.
    EXPECT_EQ(simulator.connections(device.ip), 3);
    EXPECT_TRUE(owner.messages.isEmpty());

    EXPECT_EQ(toggleLed(device.ip), ChannelStatus::TimedOut);
    EXPECT_TRUE(owner.messages.isEmpty());
    EXPECT_EQ(simulator.ledToggles(device.ip), 0);

    update(device.ip);
    EXPECT_EQ(owner.messages, QList<int>{TextId::ReadFailed});
    EXPECT_EQ(simulator.commands(device.ip).count(u"$$$"_s), 3);
}

TEST_F(SlowOrSilentDeviceTest, DeviceClosingAfterThePasswordAsksAgainNextTime)
{
    SimulatedDevice device = faultModule(53);
    device.password = u"secret"_s;
    device.closeAfter = u"<password>"_s;
    start({device});
    owner.passwordAnswers = {u"secret"_s, u"secret"_s};

    EXPECT_EQ(toggleLed(device.ip), ChannelStatus::ClosedByDevice);
    EXPECT_EQ(owner.messages, QList<int>{TextId::WrongPassword});
    EXPECT_TRUE(owner.password.isEmpty());

    EXPECT_EQ(toggleLed(device.ip), ChannelStatus::ClosedByDevice);
    EXPECT_EQ(owner.passwordDialogs, 2);
    EXPECT_EQ(simulator.ledToggles(device.ip), 0);
    EXPECT_EQ(simulator.commands(device.ip), QStringList({u"secret"_s, u"secret"_s}));
}

} // namespace
