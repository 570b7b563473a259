// SPDX-License-Identifier: MIT
#include "ChannelModule.h"

#include "channel/ChannelStatus.h"
#include "channel/LedToggle.h"
#include "channel/TextId.h"
#include "support/StalledListener.h"

using namespace Qt::StringLiterals;

namespace {

class LedToggleTest : public ChannelModule {};

// The pair of toggles that a LED check makes: the password typed at the first
// login serves the second, and the LED ends where it started.
TEST_F(LedToggleTest, TwoTogglesAskForThePasswordOnceAndStopTheBlinking)
{
    SimulatedDevice device;
    device.password = u"led-pass"_s;
    startModule(device);
    owner.passwordAnswers = {u"led-pass"_s};

    EXPECT_EQ(toggleLed(channel, owner, moduleIp), ChannelStatus::Success);
    EXPECT_FALSE(channel.isOpen());
    EXPECT_EQ(toggleLed(channel, owner, moduleIp), ChannelStatus::Success);
    EXPECT_FALSE(channel.isOpen());

    const QStringList expected{u"led-pass"_s, u"$$$"_s, u"lites"_s, u"led-pass"_s, u"$$$"_s, u"lites"_s};
    EXPECT_EQ(commandsOnceAtLeast(expected.size()), expected);
    EXPECT_EQ(simulator.ledToggles(moduleIp), 2);
    EXPECT_FALSE(simulator.ledBlinking(moduleIp));
    EXPECT_EQ(owner.passwordDialogs, 1);
    EXPECT_TRUE(owner.messages.isEmpty());
}

struct FailedLoginCase {
    const char *name;
    std::function<void(SimulatedDevice &)> device;
    int status;
    QList<int> messages;
    QStringList commands;
};

void PrintTo(const FailedLoginCase &row, std::ostream *out)
{
    *out << row.name;
}

class LedToggleFailedLogin : public ChannelModule, public testing::WithParamInterface<FailedLoginCase> {};

TEST_P(LedToggleFailedLogin, SendsNoLites)
{
    const FailedLoginCase &row = GetParam();
    SimulatedDevice device;
    row.device(device);
    startModule(device);
    owner.passwordAnswers = {u"wrong-one"_s};

    EXPECT_EQ(toggleLed(channel, owner, moduleIp), row.status);
    EXPECT_FALSE(channel.isOpen());
    EXPECT_EQ(owner.messages, row.messages);
    EXPECT_EQ(commandsOnceAtLeast(row.commands.size()), row.commands);
    EXPECT_EQ(simulator.ledToggles(moduleIp), 0);
}

const FailedLoginCase failedLogins[] = {
    {"wrong_password", [](SimulatedDevice &d) { d.password = u"right-one"_s; }, ChannelStatus::ClosedByDevice,
     {TextId::WrongPassword}, {u"wrong-one"_s}},
    {"escape_not_answered", [](SimulatedDevice &d) { d.silentAfter = u"$$$"_s; }, ChannelStatus::TimedOut, {},
     {u"$$$"_s}},
    {"nothing_listens", [](SimulatedDevice &d) { d.refuseConnections = true; }, ChannelStatus::SocketError, {},
     {}},
};

INSTANTIATE_TEST_SUITE_P(Logins, LedToggleFailedLogin, testing::ValuesIn(failedLogins), caseName<FailedLoginCase>);

// A toggle that expects a MAC address sends "lites" only to the module that
// confirms it; to another module it sends nothing that changes it.
TEST_F(LedToggleTest, TogglesOnlyTheModuleThatConfirmsItsMacAddress)
{
    startModule({});

    const OperationOutcome confirmed = toggleLedOnce(channel, moduleIp, owner, u"00-06-66-12-AB-CD"_s);
    EXPECT_EQ(confirmed.result, Result::Ok);
    EXPECT_EQ(confirmed.lastStep, Step::Blink);
    const OperationOutcome other = toggleLedOnce(channel, moduleIp, owner, u"00:06:66:12:ab:ce"_s);
    EXPECT_EQ(other.result, Result::Failed);
    EXPECT_EQ(other.reason, ReasonCode::NotFound);
    EXPECT_EQ(other.lastStep, Step::Identity);
    EXPECT_FALSE(channel.isOpen());

    const QStringList expected{u"$$$"_s, u"get mac"_s, u"lites"_s, u"$$$"_s, u"get mac"_s};
    EXPECT_EQ(commandsOnceAtLeast(expected.size()), expected);
    EXPECT_EQ(simulator.ledToggles(moduleIp), 1);
    EXPECT_TRUE(owner.messages.isEmpty());
}

// A device switched off since the scan: the check ends as for any unreachable
// device, without a message, once the two connect waits of the login are over.
TEST_F(LedToggleTest, DeviceThatNeverCompletesTheHandshakeFailsWithoutMessage)
{
    const QString stalledIp = u"127.0.1.9"_s;
    startModule({});
    fastTiming->edit([](ProtocolTiming &t) { t.connectWait = std::chrono::milliseconds(300); });
    const StalledListener stalled(stalledIp, simulator.commandPort());
    ASSERT_TRUE(stalled.isReady());

    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(toggleLed(channel, owner, stalledIp), ChannelStatus::SocketError);
    EXPECT_TRUE(tookConnectWaits(std::chrono::steady_clock::now() - started, 2));
    EXPECT_FALSE(channel.isOpen());
    EXPECT_TRUE(owner.messages.isEmpty());
    EXPECT_EQ(owner.passwordDialogs, 0);
}

} // namespace
