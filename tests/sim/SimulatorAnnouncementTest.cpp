// SPDX-License-Identifier: MIT
#include "DeviceSimulator.h"
#include "support/BoundSocket.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A UDP socket on 127.0.0.1 with a port the system picks.
class AnnouncementReceiver : public BoundSocket {
public:
    AnnouncementReceiver() : BoundSocket(SOCK_DGRAM, "127.0.0.1") {}

    // One datagram and its source address, or nothing within timeoutMs.
    bool receive(QByteArray *payload, QString *source, int timeoutMs = 5000)
    {
        pollfd entry{fd, POLLIN, 0};
        if (poll(&entry, 1, timeoutMs) <= 0)
            return false;
        char buffer[2048];
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const ssize_t size = recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr *>(&from), &length);
        if (size < 0)
            return false;
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
        *source = QString::fromLatin1(text);
        *payload = QByteArray(buffer, size);
        return true;
    }
};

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
    if (!row.announcement.isEmpty()) {
        EXPECT_EQ(payload, row.announcement);
    } else {
        // A binary head with zero bytes, then the status text the listener reads.
        const qsizetype text = payload.indexOf("Ver ");
        ASSERT_GT(text, 0);
        EXPECT_TRUE(payload.left(text).contains('\0'));
        EXPECT_TRUE(payload.mid(text).startsWith("Ver " + row.version.toLatin1() + ","));
    }
    // It keeps announcing.
    ASSERT_TRUE(receiver.receive(&payload, &source));
    EXPECT_EQ(source, device.ip);
}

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
    SimulatedDevice delayed = prompt;
    delayed.ip = QStringLiteral("127.0.6.41");
    delayed.announceDelayMs = 3600 * 1000;
    DeviceSimulator simulator;
    ASSERT_TRUE(simulator.start({delayed, prompt}, 0, receiver.port));
    QByteArray payload;
    QString source;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(receiver.receive(&payload, &source));
        EXPECT_EQ(source, prompt.ip);
    }
}

} // namespace
