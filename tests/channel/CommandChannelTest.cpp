// SPDX-License-Identifier: MIT
#include "ChannelModule.h"

#include "channel/ChannelStatus.h"
#include "support/BoundSocket.h"
#include "support/StalledListener.h"

#include <poll.h>

#include <chrono>
#include <cstring>
#include <thread>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

// Opens the channel directly, without a login, so the wire and the reply buffer hold nothing but
// what the test itself caused.
class CommandChannelTest : public ChannelModule {
protected:
    // A module that greets with nothing and answers "give" with reply.
    void openOnModuleAnswering(const QByteArray &reply)
    {
        SimulatedDevice device;
        // Without a greeting, the first receive of a test gets the reply to its own command.
        device.greeting.clear();
        // An empty reply makes the module stay silent, which the time-out tests rely on.
        device.replies.insert(u"give"_s, reply);
        // "bye" gives a test a way to have the module end the connection.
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
    // The simulator counts the connection on its own side, possibly after the connect has
    // returned, so the count is waited for.
    EXPECT_TRUE(eventually([&] { return simulator.connections(moduleIp) == 1; }));
}

TEST_F(CommandChannelTest, OpenFailsWhereNothingListens)
{
    SimulatedDevice device;
    device.refuseConnections = true;
    startModule(device);
    EXPECT_EQ(channel.openConnection(moduleIp), ChannelStatus::SocketError);
    EXPECT_FALSE(channel.isOpen());
    // Sending on a channel that never opened reports an error as well.
    EXPECT_EQ(channel.sendCommand(u"get mac"_s), ChannelStatus::SocketError);
}

TEST_F(CommandChannelTest, HandshakeThatNeverCompletesFailsAfterTheConnectWait)
{
    const QString stalledIp = u"127.0.1.9"_s;
    startModule({});
    fastTiming->edit([](ProtocolTiming &t) { t.connectWait = 300ms; });
    // The channel uses one command port for every address, so the stalled listener has to take the
    // simulator's port on another loopback address.
    const StalledListener stalled(stalledIp, simulator.commandPort());
    ASSERT_TRUE(stalled.isReady());

    const auto started = Clock::now();
    EXPECT_EQ(channel.openConnection(stalledIp), ChannelStatus::SocketError);
    // One wait: the channel does not try a second time by itself.
    EXPECT_TRUE(tookConnectWaits(Clock::now() - started, 1));
    EXPECT_FALSE(channel.isOpen());

    // The channel goes on working with the next module.
    ASSERT_EQ(channel.openConnection(moduleIp), ChannelStatus::Success);
    EXPECT_TRUE(channel.isOpen());
}

// A TCP listener on a loopback address and a port of its own.
class LoopbackListener {
public:
    explicit LoopbackListener(const char *ip) : socket(SOCK_STREAM, ip)
    {
        // Port 0 marks a socket that could not be bound; listen is then not tried.
        listening = socket.port != 0 && ::listen(socket.fd, 4) == 0;
    }

    // 0 also stands for a listener that failed to start, so tests check it before they connect.
    quint16 port() const { return listening ? socket.port : 0; }
    // A connection that arrives within the time, or -1.
    int acceptWithin(std::chrono::milliseconds limit) const
    {
        pollfd entry{socket.fd, POLLIN, 0};
        // poll gives 0 when the time is over and -1 on an error; both count as no connection. A
        // limit of 0 ms only looks at what is already queued.
        if (::poll(&entry, 1, static_cast<int>(limit.count())) != 1)
            return -1;
        // The caller owns the returned descriptor and has to close it.
        return ::accept4(socket.fd, nullptr, nullptr, SOCK_CLOEXEC);
    }

private:
    BoundSocket socket;
    bool listening = false;
};

// Linux takes a connect to 0.0.0.0 to the machine itself: a local program
// listening on the command port would be driven like a module.
TEST(CommandChannelBareListenerTest, ThisHostAddressNeverReachesALocalListener)
{
    const LoopbackListener local("127.0.0.1");
    ASSERT_NE(local.port(), 0);
    // The channel connects to the port given here, which makes the bare listener its command port.
    const ScopedFastTiming fast(local.port());
    CommandChannel channel;

    EXPECT_EQ(channel.openConnection(u"0.0.0.0"_s), ChannelStatus::SocketError);
    EXPECT_FALSE(channel.isOpen());
    EXPECT_LT(local.acceptWithin(0ms), 0); // a loopback handshake is done when connect returns

    ASSERT_EQ(channel.openConnection(u"127.0.0.1"_s), ChannelStatus::Success); // the listener is reachable
    const int accepted = local.acceptWithin(0ms);
    EXPECT_GE(accepted, 0);
    if (accepted >= 0)
        ::close(accepted);
}

// After connecting, the socket blocks again: a receive without waiting takes
// the data that comes a little later instead of failing at once.
TEST(CommandChannelBareListenerTest, ConnectedSocketIsBlocking)
{
    const LoopbackListener module("127.0.1.3");
    ASSERT_NE(module.port(), 0);
    const ScopedFastTiming fast(module.port());
    // Plays the module beside the blocking receive below. The limited accept lets the thread end,
    // and the join return, even if the channel never connects.
    std::thread late([&] {
        const int connection = module.acceptWithin(10s);
        if (connection < 0)
            return;
        // The pause lets the receive start while there is nothing to read; a socket still
        // non-blocking would fail at that moment.
        std::this_thread::sleep_for(200ms);
        ::send(connection, "late\r\n", 6, MSG_NOSIGNAL);
        // Keeps the connection open for a while after sending, so the data is read well before the
        // close arrives.
        std::this_thread::sleep_for(200ms);
        ::close(connection);
    });
    CommandChannel channel;
    const int opened = channel.openConnection(u"127.0.1.3"_s);
    // EXPECT and not ASSERT: returning early would destroy a thread that is still joinable, and
    // that terminates the whole program.
    EXPECT_EQ(opened, ChannelStatus::Success);
    if (opened == ChannelStatus::Success) {
        // With 0 the channel does not wait for data first, so only the blocking socket itself can
        // bridge the delay.
        EXPECT_EQ(channel.receiveReply(0), ChannelStatus::Success);
        EXPECT_EQ(channel.replyText(), "late\r\n");
    }
    channel.closeConnection();
    late.join();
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

// The limit is 253 bytes of UTF-8 before the CR LF, 255 bytes with it. The accented letter takes
// two bytes, so 126 of them make 252 and one more would go over.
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
    // A refused line is an error of this call only. Nothing of it reaches the wire, so the next
    // command does not get glued to a fragment.
    EXPECT_EQ(channel.sendCommand(GetParam()), ChannelStatus::SocketError);
    EXPECT_TRUE(channel.isOpen());
    ASSERT_EQ(channel.sendCommand(u"next"_s), ChannelStatus::Success);
    EXPECT_EQ(settledWire(), "next\r\n");
}

// Both long rows are 254 bytes, one too many. The second has only 127 characters, so a check that
// counted characters instead of bytes would let it through. The last row is short and refused for
// its embedded zero.
INSTANTIATE_TEST_SUITE_P(Lines, OverlongLineTest,
                         testing::Values(QString(254, u'a'), QString(127, u'\u00e9'),
                                         u"pass\u0000word"_s));

TEST_F(CommandChannelTest, FullBufferKeepsItsTerminatingZero)
{
    // The reply fills the buffer exactly, and the different first and last bytes show a shifted or
    // shortened copy.
    QByteArray reply(CommandChannel::ReplyBufferSize, 'r');
    reply[0] = 'F';
    reply[CommandChannel::ReplyBufferSize - 1] = 'L';
    openOnModuleAnswering(reply);
    ASSERT_EQ(channel.sendCommand(u"give"_s), ChannelStatus::Success);
    ASSERT_EQ(channel.receiveReply(1), ChannelStatus::Success);
    EXPECT_EQ(channel.replyText(), reply);
    // The index is one past the longest reply, so the buffer has to be at least one byte larger
    // than ReplyBufferSize.
    EXPECT_EQ(channel.replyBuffer()[CommandChannel::ReplyBufferSize], '\0');
    EXPECT_TRUE(channel.isOpen());
}

TEST_F(CommandChannelTest, LongerReplyIsCutAtBufferSize)
{
    // Four bytes more than one receive can store; they must not show up in this reply.
    const QByteArray reply = QByteArray(CommandChannel::ReplyBufferSize, 'a') + "tail";
    openOnModuleAnswering(reply);
    ASSERT_EQ(channel.sendCommand(u"give"_s), ChannelStatus::Success);
    ASSERT_EQ(channel.receiveReply(1), ChannelStatus::Success);
    EXPECT_EQ(channel.replyText(), reply.first(CommandChannel::ReplyBufferSize));
}

TEST_F(CommandChannelTest, ShorterReplyClearsWhatTheLastOneLeft)
{
    openOnModuleAnswering("short");
    // Stands for an earlier reply that filled the whole buffer.
    std::memset(channel.replyBuffer(), 'x', CommandChannel::ReplyBufferSize);
    ASSERT_EQ(channel.sendCommand(u"give"_s), ChannelStatus::Success);
    ASSERT_EQ(channel.receiveReply(1), ChannelStatus::Success);
    EXPECT_EQ(channel.replyText(), "short");
    // The last byte is zero too, so clearing reaches the end of the buffer and does more than put
    // one zero after "short".
    EXPECT_EQ(channel.replyBuffer()[CommandChannel::ReplyBufferSize - 1], '\0');
}

TEST_F(CommandChannelTest, SilentModuleTimesOutAndCloses)
{
    openOnModuleAnswering({});
    ASSERT_EQ(channel.sendCommand(u"give"_s), ChannelStatus::Success);
    const auto started = Clock::now();
    EXPECT_EQ(channel.receiveReply(1), ChannelStatus::TimedOut);
    // The full reply wait has to pass before the channel gives up.
    EXPECT_GE(Clock::now() - started, timing().replyWait);
    EXPECT_FALSE(channel.isOpen());
    // The time-out closed the channel, so a second receive fails at once as on a channel never
    // opened.
    EXPECT_EQ(channel.receiveReply(1), ChannelStatus::SocketError);
}

TEST_F(CommandChannelTest, ModuleClosingGivesOneAndAnEmptyBuffer)
{
    openOnModuleAnswering({});
    std::memset(channel.replyBuffer(), 'x', CommandChannel::ReplyBufferSize);
    ASSERT_EQ(channel.sendCommand(u"bye"_s), ChannelStatus::Success);
    // A close by the module is told apart from silence, and the old contents of the buffer are
    // gone as well.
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
    // A receive that did wait would take 60 s, far beyond the 20 s allowed below, so a slow
    // machine does not blur the result.
    fastTiming->edit([](ProtocolTiming &t) { t.replyWait = 60s; });
    // The connected socket normally blocks; without this, the receive would sit on the silent
    // module even though it skips the wait.
    ASSERT_TRUE(channel.setNonBlocking(true));
    const auto started = Clock::now();
    EXPECT_EQ(channel.receiveReply(GetParam()), ChannelStatus::SocketError);
    EXPECT_LT(Clock::now() - started, 20s);
    EXPECT_FALSE(channel.isOpen());
}

// 2 and -1 are there because a plain test for non-zero would treat them like 1 and wait.
INSTANTIATE_TEST_SUITE_P(Flags, NoWaitTest, testing::Values(0, 2, -1));

} // namespace
