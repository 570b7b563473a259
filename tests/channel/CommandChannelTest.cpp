#include "ChannelModule.h"

#include "channel/ChannelStatus.h"

#include <chrono>
#include <cstring>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

class CommandChannelTest : public ChannelModule {
protected:
    // A module that greets with nothing and answers "give" with reply.
    void openOnModuleAnswering(const QByteArray &reply)
    {
        SimulatedDevice device;
        device.greeting.clear();
        device.replies.insert(u"give"_s, reply);
        device.closeAfter = u"bye"_s;
        startModule(device);
        ASSERT_EQ(channel.openConnection(moduleIp), ChannelStatus::Success);
    }
};

TEST_F(CommandChannelTest, OpenConnectsToCommandPortAndCloseIsIdempotent)
{
    startModule({});
    ASSERT_EQ(channel.openConnection(moduleIp), ChannelStatus::Success);
    EXPECT_TRUE(channel.isOpen());
    channel.closeConnection();
    EXPECT_FALSE(channel.isOpen());
    channel.closeConnection();
    EXPECT_FALSE(channel.isOpen());
    EXPECT_TRUE(eventually([&] { return simulator.connections(moduleIp) == 1; }));
}

TEST_F(CommandChannelTest, OpenFailsWhereNothingListens)
{
    SimulatedDevice device;
    device.refuseConnections = true;
    startModule(device);
    EXPECT_EQ(channel.openConnection(moduleIp), ChannelStatus::SocketError);
    EXPECT_FALSE(channel.isOpen());
    EXPECT_EQ(channel.sendCommand(u"get mac"_s), ChannelStatus::SocketError);
}

class UnusableAddressTest : public CommandChannelTest,
                            public testing::WithParamInterface<QString> {};

TEST_P(UnusableAddressTest, IsRefusedWithoutConnecting)
{
    startModule({});
    EXPECT_EQ(channel.openConnection(GetParam()), ChannelStatus::SocketError);
    EXPECT_FALSE(channel.isOpen());
    // The module accepts in order: once the good connection is counted, any
    // connection made by the refused text would have been counted too.
    ASSERT_EQ(channel.openConnection(moduleIp), ChannelStatus::Success);
    ASSERT_TRUE(eventually([&] { return simulator.connections(moduleIp) >= 1; }));
    EXPECT_EQ(simulator.connections(moduleIp), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, UnusableAddressTest,
    testing::Values(u""_s, u"127.0.1"_s, u"127.0.1.2.5"_s, u"127.0.1.256"_s, u"127.0.1.2 "_s,
                    u" 127.0.1.2"_s, u"127.0.01.2"_s, u"0x7f.0.1.2"_s,
                    u"127.000.001.0002"_s /* 16 bytes */, u"127.0.1.2\u0000junk"_s,
                    u"\uff11\uff12\uff17.0.1.2"_s /* full-width digits */, u"localhost"_s));

struct WireCase {
    const char *name;
    QString command;
    QByteArray wire;
};

void PrintTo(const WireCase &row, std::ostream *out)
{
    *out << row.name;
}

class SentLineTest : public CommandChannelTest, public testing::WithParamInterface<WireCase> {};

TEST_P(SentLineTest, PutsCommandAndCrLfOnTheWire)
{
    startModule({});
    ASSERT_EQ(channel.openConnection(moduleIp), ChannelStatus::Success);
    ASSERT_EQ(channel.sendCommand(GetParam().command), ChannelStatus::Success);
    EXPECT_EQ(settledWire(), GetParam().wire);
}

const WireCase wireCases[] = {
    {"get_mac", u"get mac"_s, "get mac\r\n"},
    {"empty_line", QString(), "\r\n"},
    {"longest_line", QString(253, u'a'), QByteArray(253, 'a') + "\r\n"},
    {"longest_multibyte_line", QString(126, u'\u00e9'), QString(126, u'\u00e9').toUtf8() + "\r\n"},
};

INSTANTIATE_TEST_SUITE_P(Lines, SentLineTest, testing::ValuesIn(wireCases), caseName<WireCase>);

class OverlongLineTest : public CommandChannelTest, public testing::WithParamInterface<QString> {};

TEST_P(OverlongLineTest, IsRefusedWholeAndConnectionStaysUsable)
{
    startModule({});
    ASSERT_EQ(channel.openConnection(moduleIp), ChannelStatus::Success);
    EXPECT_EQ(channel.sendCommand(GetParam()), ChannelStatus::SocketError);
    EXPECT_TRUE(channel.isOpen());
    ASSERT_EQ(channel.sendCommand(u"next"_s), ChannelStatus::Success);
    EXPECT_EQ(settledWire(), "next\r\n");
}

INSTANTIATE_TEST_SUITE_P(Lines, OverlongLineTest,
                         testing::Values(QString(254, u'a'), QString(127, u'\u00e9'),
                                         u"pass\u0000word"_s));

TEST_F(CommandChannelTest, FullBufferKeepsItsTerminatingZero)
{
    QByteArray reply(CommandChannel::ReplyBufferSize, 'r');
    reply[0] = 'F';
    reply[CommandChannel::ReplyBufferSize - 1] = 'L';
    openOnModuleAnswering(reply);
    ASSERT_EQ(channel.sendCommand(u"give"_s), ChannelStatus::Success);
    ASSERT_EQ(channel.receiveReply(1), ChannelStatus::Success);
    EXPECT_EQ(channel.replyText(), reply);
    EXPECT_EQ(channel.replyBuffer()[CommandChannel::ReplyBufferSize], '\0');
    EXPECT_TRUE(channel.isOpen());
}

TEST_F(CommandChannelTest, LongerReplyIsCutAtBufferSize)
{
    const QByteArray reply = QByteArray(CommandChannel::ReplyBufferSize, 'a') + "tail";
    openOnModuleAnswering(reply);
    ASSERT_EQ(channel.sendCommand(u"give"_s), ChannelStatus::Success);
    ASSERT_EQ(channel.receiveReply(1), ChannelStatus::Success);
    EXPECT_EQ(channel.replyText(), reply.first(CommandChannel::ReplyBufferSize));
}

TEST_F(CommandChannelTest, ShorterReplyClearsWhatTheLastOneLeft)
{
    openOnModuleAnswering("short");
    std::memset(channel.replyBuffer(), 'x', CommandChannel::ReplyBufferSize);
    ASSERT_EQ(channel.sendCommand(u"give"_s), ChannelStatus::Success);
    ASSERT_EQ(channel.receiveReply(1), ChannelStatus::Success);
    EXPECT_EQ(channel.replyText(), "short");
    EXPECT_EQ(channel.replyBuffer()[CommandChannel::ReplyBufferSize - 1], '\0');
}

TEST_F(CommandChannelTest, SilentModuleTimesOutAndCloses)
{
    openOnModuleAnswering({});
    ASSERT_EQ(channel.sendCommand(u"give"_s), ChannelStatus::Success);
    const auto started = Clock::now();
    EXPECT_EQ(channel.receiveReply(1), ChannelStatus::TimedOut);
    EXPECT_GE(Clock::now() - started, timing().replyWait);
    EXPECT_FALSE(channel.isOpen());
    EXPECT_EQ(channel.receiveReply(1), ChannelStatus::SocketError);
}

TEST_F(CommandChannelTest, ModuleClosingGivesOneAndAnEmptyBuffer)
{
    openOnModuleAnswering({});
    std::memset(channel.replyBuffer(), 'x', CommandChannel::ReplyBufferSize);
    ASSERT_EQ(channel.sendCommand(u"bye"_s), ChannelStatus::Success);
    EXPECT_EQ(channel.receiveReply(1), ChannelStatus::ClosedByDevice);
    EXPECT_FALSE(channel.isOpen());
    EXPECT_EQ(channel.replyText(), QByteArray());
}

class NoWaitTest : public CommandChannelTest, public testing::WithParamInterface<int> {};

// Only waitForData == 1 waits: on a non-blocking socket with nothing there the
// receive fails at once instead of waiting for the reply time-out.
TEST_P(NoWaitTest, ReceivesAtOnce)
{
    openOnModuleAnswering({});
    fastTiming->edit([](ProtocolTiming &t) { t.replyWait = 60s; });
    ASSERT_TRUE(channel.setNonBlocking(true));
    const auto started = Clock::now();
    EXPECT_EQ(channel.receiveReply(GetParam()), ChannelStatus::SocketError);
    EXPECT_LT(Clock::now() - started, 20s);
    EXPECT_FALSE(channel.isOpen());
}

INSTANTIATE_TEST_SUITE_P(Flags, NoWaitTest, testing::Values(0, 2, -1));

} // namespace
