// SPDX-License-Identifier: MIT
#include "AnnouncementReceiver.h"
#include "DeviceSimulator.h"
#include "RawClient.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <functional>

namespace {

// Talks to a DeviceSimulator through RawClient over real loopback sockets and compares the replies
// byte by byte. A typical test takes a device from deviceAt, sets the fields it is about, starts
// the simulator on a free port, passes the greeting with enterCommandMode and then sends command
// lines. Where bytes alone do not tell enough, it asks the simulator for its own record of
// commands, connections and LED state. The update tests also listen with an AnnouncementReceiver,
// since the version is seen there.
constexpr int quietMs = 300;

// Announcing is switched off here, so tests about the command port cause no UDP traffic; a test
// that needs announcements sets the interval again.
SimulatedDevice deviceAt(const char *ip)
{
    SimulatedDevice device;
    device.ip = QString::fromLatin1(ip);
    device.announceIntervalMs = 0;
    return device;
}

// Connects, checks the greeting and enters command mode.
void enterCommandMode(RawClient &client, const QString &ip, quint16 port)
{
    // ASSERT in a helper returns from the helper only. The calling test is marked as failed but
    // carries on with its next line.
    ASSERT_EQ(client.connectTo(ip, port), 0);
    ASSERT_EQ(client.receive(7), QByteArray("*HELLO*"));
    ASSERT_TRUE(client.send("$$$\r\n"));
    ASSERT_EQ(client.receive(5), QByteArray("CMD\r\n"));
}

TEST(SimulatorProtocol, LoginAndQueriesByteByByte)
{
    SimulatedDevice device = deviceAt("127.0.6.2");
    device.password = QStringLiteral("secret");
    // A value with a leading zero and a letter, to show that the reply is padded to four digits
    // and in lower case.
    device.ioValue = 0x0a00;
    DeviceSimulator simulator;
    QString error;
    ASSERT_TRUE(simulator.start({device}, 0, 0, &error)) << error.toStdString();

    RawClient client;
    ASSERT_EQ(client.connectTo(device.ip, simulator.commandPort()), 0);
    // Greeting and password prompt come with no line end between or after them: 7 and 5 bytes make
    // 12.
    EXPECT_EQ(client.receive(12), QByteArray("*HELLO*PASS?"));
    ASSERT_TRUE(client.send("secret\r\n"));
    EXPECT_EQ(client.receive(7), QByteArray("HELLO\r\n"));
    ASSERT_TRUE(client.send("$$$\r\n"));
    EXPECT_EQ(client.receive(5), QByteArray("CMD\r\n"));

    // A reply is the echoed command, an empty line, the answer and the prompt with the version.
    const QByteArray mac = "get mac\r\n\r\nMac Addr=00:06:66:12:ab:cd\r\n<4.00> ";
    ASSERT_TRUE(client.send("get mac\r\n"));
    // receive stops once enough bytes are there but keeps whatever else came in the same read, so
    // surplus bytes also make the comparison fail.
    EXPECT_EQ(client.receive(mac.size()), mac);

    // The program reads the 4 bytes that start 3 bytes after the first LF.
    const QByteArray io = "show io\r\n\r\n0a00\r\n<4.00> ";
    ASSERT_TRUE(client.send("show io\r\n"));
    const QByteArray ioReply = client.receive(io.size());
    EXPECT_EQ(ioReply, io);
    // In "show io\r\n\r\n0a00" the first LF is at index 8, so the value starts at index 11.
    EXPECT_EQ(ioReply.mid(ioReply.indexOf('\n') + 3, 4), QByteArray("0a00"));

    // The password line counts as a command too. Lines are recorded here without their ends, while
    // receivedBytes keeps the raw stream with every CR and LF.
    EXPECT_EQ(simulator.commands(device.ip),
              (QStringList{QStringLiteral("secret"), QStringLiteral("$$$"), QStringLiteral("get mac"),
                           QStringLiteral("show io")}));
    EXPECT_EQ(simulator.receivedBytes(device.ip), QByteArray("secret\r\n$$$\r\nget mac\r\nshow io\r\n"));
    EXPECT_EQ(simulator.connections(device.ip), 1);
}

// expectedReply is empty in the row where the device closes the connection instead of answering.
struct PasswordCase {
    const char *name;
    QByteArray sent;
    bool closeOnWrongPassword;
    QByteArray expectedReply;
    bool expectClosed;
};

class SimulatorPassword : public testing::TestWithParam<PasswordCase> {};

TEST_P(SimulatorPassword, AnswersThePasswordLine)
{
    const PasswordCase &row = GetParam();
    SimulatedDevice device = deviceAt("127.0.6.3");
    device.password = QStringLiteral("secret");
    device.closeOnWrongPassword = row.closeOnWrongPassword;
    DeviceSimulator simulator;
    ASSERT_TRUE(simulator.start({device}, 0, 0));

    RawClient client;
    ASSERT_EQ(client.connectTo(device.ip, simulator.commandPort()), 0);
    ASSERT_EQ(client.receive(12), QByteArray("*HELLO*PASS?"));
    ASSERT_TRUE(client.send(row.sent));
    // When a close is expected, one byte is asked for so that the client really reads and finds
    // the end of the stream. Asking for 0 bytes, the size of the empty reply, would return at once
    // and leave closedByPeer false.
    const QByteArray reply = row.expectClosed ? client.receive(1) : client.receive(row.expectedReply.size());
    EXPECT_EQ(reply, row.expectedReply);
    EXPECT_EQ(client.closedByPeer, row.expectClosed);
}

// The rows show that a bare LF ends a line as well as CR LF, that the password is case-sensitive,
// and that with closeOnWrongPassword off a wrong line gets a single zero byte and the connection
// stays open.
INSTANTIATE_TEST_SUITE_P(
    Lines, SimulatorPassword,
    testing::Values(PasswordCase{"RightWithCrLf", "secret\r\n", true, "HELLO\r\n", false},
                    PasswordCase{"RightWithBareLf", "secret\n", true, "HELLO\r\n", false},
                    PasswordCase{"WrongCaseCloses", "Secret\r\n", true, "", true},
                    PasswordCase{"EmptyLineAnsweredWithZeroByte", "\r\n", false, QByteArray(1, '\0'),
                                 false}),
    [](const testing::TestParamInfo<PasswordCase> &caseInfo) { return std::string(caseInfo.param.name); });

// configure changes the device before the simulator starts; line is sent without its CR LF, which
// the test adds.
struct FaultCase {
    const char *name;
    std::function<void(SimulatedDevice &)> configure;
    QByteArray line;
    QByteArray expectedReply;  // empty: nothing arrives
    bool expectClosed;
    QByteArray followUpReply;  // to "lites" then "get wlan" on the same connection, if still open
};

class SimulatorFaults : public testing::TestWithParam<FaultCase> {};

TEST_P(SimulatorFaults, AnswerOrWithholdTheReply)
{
    const FaultCase &row = GetParam();
    SimulatedDevice device = deviceAt("127.0.6.4");
    // Must come before start, which is given the device as it is then.
    row.configure(device);
    DeviceSimulator simulator;
    ASSERT_TRUE(simulator.start({device}, 0, 0));
    RawClient client;
    enterCommandMode(client, device.ip, simulator.commandPort());

    ASSERT_TRUE(client.send(row.line + "\r\n"));
    // The connection is gone after this, so the follow-up commands are not tried.
    if (row.expectClosed) {
        EXPECT_EQ(client.receive(1), QByteArray());
        EXPECT_TRUE(client.closedByPeer);
        return;
    }
    // Silence can only be shown by waiting: nothing within quietMs counts as no reply.
    if (row.expectedReply.isEmpty())
        EXPECT_EQ(client.receiveOnce(quietMs), QByteArray());
    else
        EXPECT_EQ(client.receive(row.expectedReply.size()), row.expectedReply);
    EXPECT_FALSE(client.closedByPeer);

    // Both commands go out in one send, so the simulator also has to split them into lines. The
    // expected bytes belong to "get wlan" alone, as "lites" is answered with nothing.
    ASSERT_TRUE(client.send("lites\r\nget wlan\r\n"));
    if (row.followUpReply.isEmpty())
        EXPECT_EQ(client.receiveOnce(quietMs), QByteArray());
    else
        EXPECT_EQ(client.receive(row.followUpReply.size()), row.followUpReply);
    EXPECT_FALSE(client.closedByPeer);
    // Holds for the silent device too: it withholds its replies but still carries out commands.
    // One toggle turns the blinking on.
    EXPECT_EQ(simulator.ledToggles(device.ip), 1);
    EXPECT_TRUE(simulator.ledBlinking(device.ip));
}

// Join=7 comes from wlanJoin, so each row that expects this reply sets that field to "7".
const QByteArray wlanReply = "get wlan\r\nSSID=home\r\nChan=1\r\nJoin=7\r\nAuth=OPEN\r\n<4.00> ";

// A raw override is sent as it stands, with no echo or prompt added. In LongestSetPrefixWins both
// keys are prefixes of the command, and the longer "set ftp dir" must decide the answer. The
// unknown command gets an error followed by the usual prompt.
INSTANTIATE_TEST_SUITE_P(
    Faults, SimulatorFaults,
    testing::Values(
        FaultCase{"SilentFromGetMacOn",
                  [](SimulatedDevice &d) { d.silentAfter = QStringLiteral("get mac"); }, "get mac",
                  "", false, ""},
        FaultCase{"ClosesAfterGetMac",
                  [](SimulatedDevice &d) { d.closeAfter = QStringLiteral("get mac"); }, "get mac",
                  "", true, ""},
        FaultCase{"RawOverrideWithZeroBytes",
                  [](SimulatedDevice &d) {
                      // The length 8 counts the zero byte in the middle: 3 + 1 + 4. A plain
                      // literal would be cut to "Mac".
                      d.replies[QStringLiteral("get mac")] = QByteArray("Mac\0Addr", 8);
                      d.wlanJoin = QStringLiteral("7");
                  },
                  "get mac", QByteArray("Mac\0Addr", 8), false, wlanReply},
        FaultCase{"LongestSetPrefixWins",
                  [](SimulatedDevice &d) {
                      d.setReplies[QStringLiteral("set ftp")] = "AOK?\r\n";
                      d.setReplies[QStringLiteral("set ftp dir")] = "ERR: Bad Args\r\n";
                      d.wlanJoin = QStringLiteral("7");
                  },
                  "set ftp dir tamselfirm", "ERR: Bad Args\r\n", false, wlanReply},
        FaultCase{"UnknownCommand", [](SimulatedDevice &d) { d.wlanJoin = QStringLiteral("7"); },
                  "get everything", "ERR: ?-Cmd\r\n<4.00> ", false, wlanReply}),
    [](const testing::TestParamInfo<FaultCase> &caseInfo) { return std::string(caseInfo.param.name); });

// succeeds sets the outcome for both kinds of update and also decides which version is expected.
// replyMark is the text that shows the command has finished.
struct UpdateCase {
    const char *name;
    QByteArray command;
    bool succeeds;
    QByteArray replyMark;
};

class SimulatorVersionAfterUpdate : public testing::TestWithParam<UpdateCase> {};

// The announcement sent after the update command was taken carries the new
// version only when the command succeeded.
TEST_P(SimulatorVersionAfterUpdate, AnnouncedOnceTheUpdateSucceeded)
{
    const UpdateCase &row = GetParam();
    AnnouncementReceiver receiver;
    SimulatedDevice device = deviceAt("127.0.6.12");
    // Switches announcing back on, often enough that a fresh datagram follows soon after the
    // reply.
    device.announceIntervalMs = 50;
    // Set in the failing rows as well, so they prove that a failed update does not use it.
    device.versionAfterUpdate = QStringLiteral("4.41");
    device.bootImageOk = row.succeeds;
    device.ftpUpdateOk = row.succeeds;
    DeviceSimulator simulator;
    ASSERT_TRUE(simulator.start({device}, 0, receiver.port));
    QByteArray payload;
    QString source;
    // The old version has to be seen first; otherwise a simulator that announced 4.41 from the
    // start would pass.
    ASSERT_TRUE(receiver.receive(&payload, &source));
    EXPECT_TRUE(payload.contains("Ver 2.38.3,"));

    RawClient client;
    enterCommandMode(client, device.ip, simulator.commandPort());
    ASSERT_TRUE(client.send(row.command + "\r\n"));
    QByteArray reply;
    // The reply may come in several parts, so reading goes on until the mark appears, for at most
    // 10 reads. After a close the reads return empty at once and the loop soon ends.
    for (int piece = 0; piece < 10 && !reply.contains(row.replyMark); ++piece)
        reply += client.receiveOnce(5000);
    ASSERT_TRUE(reply.contains(row.replyMark)) << reply.toStdString();
    // Datagrams queued before the update still carry the old version. A time-out of 0 takes only
    // what is already there, so the next receive gets a later one.
    while (receiver.receive(&payload, &source, 0)) {} // sent before the reply
    ASSERT_TRUE(receiver.receive(&payload, &source));
    EXPECT_TRUE(payload.contains(row.succeeds ? "Ver 4.41," : "Ver 2.38.3,")) << payload.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Commands, SimulatorVersionAfterUpdate,
    testing::Values(UpdateCase{"BootImage", "boot image 12", true, "=OK"},
                    UpdateCase{"BootImageError", "boot image 12", false, "=ERR"},
                    UpdateCase{"FtpUpdate", "ftp update", true, "UPDATE OK"},
                    UpdateCase{"FtpUpdateFailed", "ftp update", false, "UPDATE FAILED"}),
    [](const testing::TestParamInfo<UpdateCase> &caseInfo) { return std::string(caseInfo.param.name); });

TEST(SimulatorProtocol, ReplyPiecesArriveSeparately)
{
    SimulatedDevice device = deviceAt("127.0.6.5");
    device.replyPieces = 3;
    // The pause keeps TCP from handing all the pieces to the client in one read.
    device.pieceGapMs = 300;
    DeviceSimulator simulator;
    ASSERT_TRUE(simulator.start({device}, 0, 0));
    RawClient client;
    enterCommandMode(client, device.ip, simulator.commandPort());
    // Taken after the greeting and "$$$", whose reads have already been counted.
    const int receivesBefore = client.receives;

    const QByteArray mac = "get mac\r\n\r\nMac Addr=00:06:66:12:ab:cd\r\n<4.00> ";
    ASSERT_TRUE(client.send("get mac\r\n"));
    const QByteArray first = client.receiveOnce(5000);
    EXPECT_FALSE(first.isEmpty());
    // A first read shorter than the reply proves that it was split.
    EXPECT_LT(first.size(), mac.size());
    EXPECT_EQ(first + client.receive(mac.size() - first.size()), mac);
    // Two and not three, because a slow client may find two of the pieces joined in one read.
    EXPECT_GE(client.receives - receivesBefore, 2);
}

TEST(SimulatorProtocol, SlowOrRefusingDeviceDoesNotHoldUpAnother)
{
    SimulatedDevice slow = deviceAt("127.0.6.6");
    // Long enough for the other device's answer to arrive well before this one.
    slow.ftpUpdateDelayMs = 4000;
    SimulatedDevice quick = deviceAt("127.0.6.7");
    SimulatedDevice refusing = deviceAt("127.0.6.8");
    refusing.refuseConnections = true;
    DeviceSimulator simulator;
    ASSERT_TRUE(simulator.start({slow, quick, refusing}, 0, 0));

    RawClient slowClient;
    RawClient quickClient;
    RawClient refusedClient;
    enterCommandMode(slowClient, slow.ip, simulator.commandPort());
    enterCommandMode(quickClient, quick.ip, simulator.commandPort());
    EXPECT_EQ(refusedClient.connectTo(refusing.ip, simulator.commandPort()), ECONNREFUSED);

    // The slow command is sent first, so a simulator that served one device at a time would be
    // busy when the quick one asks.
    ASSERT_TRUE(slowClient.send("ftp update\r\n"));
    ASSERT_TRUE(quickClient.send("get mac\r\n"));
    EXPECT_TRUE(quickClient.receiveOnce(10000).startsWith("get mac\r\n"));
    // A time-out of 0 only looks: the slow reply must still be outstanding after the quick one has
    // arrived, which proves the overlap.
    EXPECT_EQ(slowClient.receiveOnce(0), QByteArray());
    EXPECT_TRUE(slowClient.receiveOnce(15000).contains("UPDATE OK"));
}

} // namespace

namespace {

TEST(SimulatorProtocol, RestartsOnTheSamePortWithFreshObservations)
{
    const SimulatedDevice device = deviceAt("127.0.6.11");
    DeviceSimulator simulator;
    ASSERT_TRUE(simulator.start({device}, 0, 0));
    // The system chose this port; it is kept so that the later starts can ask for the very same
    // one.
    const quint16 port = simulator.commandPort();
    {
        // The inner scope closes the client's socket before the simulator is started again.
        RawClient client;
        enterCommandMode(client, device.ip, port);
    }
    ASSERT_TRUE(simulator.start({device}, port, 0)); // stops the running one first
    // The first run had one connection and the command "$$$", so empty records show that start
    // clears them.
    EXPECT_TRUE(simulator.commands(device.ip).isEmpty());
    EXPECT_EQ(simulator.connections(device.ip), 0);
    simulator.stop();
    // Stopping twice must do no harm.
    simulator.stop();
    {
        RawClient client;
        // A refused connect shows that stop has given up the listening port.
        EXPECT_EQ(client.connectTo(device.ip, port), ECONNREFUSED);
    }
    QString error;
    // Starting after a stop must work as well as starting over a running simulator, again on the
    // same port.
    ASSERT_TRUE(simulator.start({device}, port, 0, &error)) << error.toStdString();
    RawClient client;
    enterCommandMode(client, device.ip, port);
    // Only this run's single command is listed, nothing from the runs before.
    EXPECT_EQ(simulator.commands(device.ip), QStringList{QStringLiteral("$$$")});
}

} // namespace
