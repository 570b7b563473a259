// SPDX-License-Identifier: MIT
#include "discovery/AnnouncementListener.h"

#include "LoopbackSender.h"
#include "support/TestTiming.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <functional>
#include <future>
#include <memory>
#include <thread>

namespace {
using std::chrono::milliseconds;

// Runs `listenForAnnouncements` against real UDP datagrams sent from several loopback addresses
// and checks which devices it records and when it stops. `SetUp` picks a free port and shortens
// the protocol's timing, and single tests then edit that timing to single out one stop condition.
// `listenWhile` starts the listener on a second thread, waits for its port to be bound and only
// then runs the sending code, since a datagram sent to an unbound port is lost. The elapsed-time
// checks use wide limits to tolerate slow machines.
class AnnouncementListenerTest : public testing::Test {
protected:
    void SetUp() override
    {
        port = freeUdpPort();
        ASSERT_NE(port, 0);
        fast = std::make_unique<ScopedFastTiming>(quint16(2000), port);
        // Long enough for the sender to act after the port is bound, however
        // loaded the machine; cases that stop early never wait this out.
        fast->edit([](ProtocolTiming &t) { t.maxEmptyPolls = 60; });
    }

    // Listens on another thread; send runs once the listener's port is bound.
    AnnouncementTable listenWhile(const std::function<void()> &send)
    {
        // `std::launch::async` forces a real thread. A deferred call would not start before `get`,
        // and the wait for the port below would run out.
        auto listening = std::async(std::launch::async, listenForAnnouncements);
        // A non-fatal check, because the `ASSERT` macros return without a value and cannot be used
        // in a function that returns a table.
        EXPECT_TRUE(waitUntilUdpPortBound(port, milliseconds(10000)));
        send();
        return listening.get();
    }

    // The sender's source address stands for the device's address. A failed `ASSERT` here ends
    // this helper but not the test that called it.
    static void announce(const char *source, quint16 toPort, const QByteArray &payload)
    {
        const LoopbackSender sender(QString::fromLatin1(source));
        ASSERT_TRUE(sender.isBound()) << source;
        ASSERT_TRUE(sender.send(toPort, payload)) << source;
    }

    quint16 port = 0;
    std::unique_ptr<ScopedFastTiming> fast;
};

TEST_F(AnnouncementListenerTest, RecordsDevicesInOrderWithTheirVersions)
{
    const AnnouncementTable table = listenWhile([&] {
        announce("127.0.2.3", port, "WiFly Ver 2.38.3, 04-24-2012");
        // The explicit length keeps the zero bytes: 2 before, 9 for the text with its comma, and 2
        // after make 13.
        announce("127.0.2.2", port, QByteArray("\0\0Ver 4.41,\0\0", 13));
        announce("127.0.2.4", port, "no version here");
    });
    const AnnouncementTable expected{{QStringLiteral("127.0.2.3"), QStringLiteral("2.38.3")},
                                     {QStringLiteral("127.0.2.2"), QStringLiteral("4.41")},
                                     {QStringLiteral("127.0.2.4"), QString()}};
    EXPECT_EQ(table, expected);
}

TEST_F(AnnouncementListenerTest, RepeatFromKnownAddressChangesNothing)
{
    const AnnouncementTable table = listenWhile([&] {
        announce("127.0.2.2", port, "Ver 2.38.3,");
        // The repeats carry other versions, so a listener that overwrote the first entry or added
        // a second one would give a different table.
        announce("127.0.2.2", port, "Ver 9.99,");
        announce("127.0.2.3", port, "Ver 1.0,");
        announce("127.0.2.2", port, "Ver 8.88,");
    });
    const AnnouncementTable expected{{QStringLiteral("127.0.2.2"), QStringLiteral("2.38.3")},
                                     {QStringLiteral("127.0.2.3"), QStringLiteral("1.0")}};
    EXPECT_EQ(table, expected);
}

TEST_F(AnnouncementListenerTest, DatagramsThatCannotBeReadAreNotRecorded)
{
    const AnnouncementTable table = listenWhile([&] {
        // One byte more than the largest datagram accepted here: the last one has 8 + 2040 = 2048
        // bytes and is recorded, this one with 2049 is not.
        announce("127.0.2.2", port, QByteArray(2049, 'V'));
        announce("127.0.2.3", port, QByteArray());
        announce("127.0.2.4", port, "Ver 1.0," + QByteArray(2040, ' '));
    });
    ASSERT_EQ(table.size(), 1);
    EXPECT_EQ(table.first(), (AnnouncedDevice{QStringLiteral("127.0.2.4"), QStringLiteral("1.0")}));
}

TEST_F(AnnouncementListenerTest, StopsAtTheFourthDevice)
{
    // Empty polls alone would keep listening for minutes.
    fast->edit([](ProtocolTiming &t) { t.maxEmptyPolls = 10000; });
    QElapsedTimer clock;
    clock.start();
    const AnnouncementTable table = listenWhile([&] {
        for (const char *source : {"127.0.2.2", "127.0.2.3", "127.0.2.4", "127.0.2.5", "127.0.2.6"})
            announce(source, port, "Ver 2.38.3,");
    });
    EXPECT_LT(clock.elapsed(), 60000);
    ASSERT_EQ(table.size(), maxAnnouncedDevices);
    EXPECT_EQ(table.last().ipAddress, QStringLiteral("127.0.2.5"));
    for (const AnnouncedDevice &device : table)
        EXPECT_NE(device.ipAddress, QStringLiteral("127.0.2.6"));
}

TEST_F(AnnouncementListenerTest, SilenceEndsAfterTheEmptyPolls)
{
    // Nothing is sent here, so the empty polls are what ends the listening.
    fast->edit([](ProtocolTiming &t) { t.maxEmptyPolls = 20; });
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(listenForAnnouncements().isEmpty());
    // Each empty poll sleeps its pause; the sleeps alone give the lower bound.
    EXPECT_GE(clock.elapsed(), 20 * timing().emptyPollPause.count());
}

TEST_F(AnnouncementListenerTest, FloodFromOneAddressEndsWithinTheTimeBound)
{
    // Without pauses between polls only the time bound ends the listening.
    fast->edit([](ProtocolTiming &t) {
        t.emptyPollPause = milliseconds(0);
        t.maxEmptyPolls = INT_MAX;
        t.listenMargin = milliseconds(1500);
    });
    // Atomic because the flood thread reads it while the test's thread writes it.
    std::atomic<bool> flooding = true;
    std::thread flood;
    QElapsedTimer clock;
    const AnnouncementTable table = listenWhile([&] {
        // Started inside the callback, so the time spent waiting for the port to be bound is not
        // counted.
        clock.start();
        announce("127.0.2.7", port, "Ver 2.38.3,");
        flood = std::thread([&] {
            const LoopbackSender sender(QStringLiteral("127.0.2.7"));
            while (flooding)
                sender.send(port, "Ver 2.38.3,");
        });
    });
    // The flag must be cleared before `join`, since the flood thread loops until it sees the
    // change.
    flooding = false;
    flood.join();
    EXPECT_LT(clock.elapsed(), 30000);
    ASSERT_EQ(table.size(), 1);
    EXPECT_EQ(table.first().ipAddress, QStringLiteral("127.0.2.7"));
}

TEST_F(AnnouncementListenerTest, PortHeldByAnotherProgramGivesNoDevices)
{
    const int holder = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    // The port is taken before the listener starts, so the listener cannot bind it. This test
    // calls the listener directly, as `listenWhile` would find the holder's socket and prove
    // nothing about the listener's own.
    ASSERT_EQ(::bind(holder, reinterpret_cast<const sockaddr *>(&local), sizeof local), 0);
    announce("127.0.2.2", port, "Ver 2.38.3,"); // waits in the holder's queue

    fast->edit([](ProtocolTiming &t) { t.maxEmptyPolls = 10000; });
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(listenForAnnouncements().isEmpty());
    EXPECT_LT(clock.elapsed(), 60000); // a bound socket would poll for over three minutes
    ::close(holder);
}
} // namespace
