// SPDX-License-Identifier: MIT
#include "CliFixture.h"

#include "channel/TextTable.h"
#include "cli/ExitStatus.h"

#include <QRegularExpression>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
class CliScanTest : public CliFixture {};

// Six devices, more than the dialog's four, announcing out of address order:
// every one is listed, in the order heard, in the table and in the JSON. An
// ad-hoc device on the updatable version is not updatable: every update refuses it.
TEST_F(CliScanTest, ListsEveryDeviceHeardInOrder)
{
    QList<SimulatedDevice> devices;
    for (const int host : {15, 11, 14, 12, 16, 13})
        devices.append(cliModule(host, host == 14 ? u"4.41"_s : u"2.38.3"_s));
    devices[1].ioValue = 0x0A00; // 127.0.9.11: ad-hoc
    start(devices);

    EXPECT_EQ(runWhileAnnouncing({u"scan"_s, u"--listen"_s, u"2"_s, u"--jobs"_s, u"3"_s}, devices),
              ExitStatus::AllWell);
    const QStringList lines = console.stdOut().split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1 + devices.size()) << console.stdOut().toStdString();
    for (qsizetype i = 0; i < devices.size(); ++i) {
        const QString name = u"Wifly-GSX-"_s + devices[i].mac.right(2);
        EXPECT_TRUE(lines[i + 1].startsWith(name + u"  "_s + devices[i].ip)) << lines[i + 1].toStdString();
        EXPECT_TRUE(lines[i + 1].contains(devices[i].mac)) << lines[i + 1].toStdString();
        EXPECT_TRUE(lines[i + 1].endsWith(u" ok"_s)) << lines[i + 1].toStdString();
    }
    EXPECT_TRUE(lines[2].contains(QRegularExpression(loadText(TextId::AdHoc) + u" +2\\.38\\.3 +no"_s)));
    EXPECT_TRUE(lines[3].contains(QRegularExpression(u"4\\.41 +no"_s))) << lines[3].toStdString();
    EXPECT_TRUE(lines[1].contains(QRegularExpression(u"2\\.38\\.3 +yes"_s))) << lines[1].toStdString();

    console.clear();
    EXPECT_EQ(runWhileAnnouncing({u"scan"_s, u"--listen"_s, u"2"_s, u"--json"_s}, devices), ExitStatus::AllWell);
    const QJsonObject report = jsonOutput();
    EXPECT_EQ(report.value(u"heard"_s).toInt(), devices.size());
    EXPECT_EQ(report.value(u"counts"_s).toObject().value(u"ok"_s).toInt(), devices.size());
    const QJsonArray rows = report.value(u"devices"_s).toArray();
    ASSERT_EQ(rows.size(), devices.size());
    for (qsizetype i = 0; i < devices.size(); ++i) {
        const QJsonObject row = rows[i].toObject();
        EXPECT_EQ(row.value(u"ipAddress"_s).toString(), devices[i].ip);
        EXPECT_EQ(row.value(u"macAddress"_s).toString(), devices[i].mac);
        EXPECT_EQ(row.value(u"versionBefore"_s).toString(), devices[i].version);
        EXPECT_EQ(row.value(u"updatable"_s).toBool(), devices[i].version == u"2.38.3" && i != 1);
        EXPECT_EQ(row.value(u"result"_s).toString(), u"ok");
        EXPECT_TRUE(row.value(u"target"_s).isNull());
    }
    EXPECT_EQ(rows[1].toObject().value(u"accessMode"_s).toString(), u"ad-hoc");
    EXPECT_EQ(rows[0].toObject().value(u"accessMode"_s).toString(), u"infrastructure");
}

// --max bounds the devices kept, so that forged senders cannot grow the list;
// --expect-min tells when too few were heard.
TEST_F(CliScanTest, MaxKeepsTheFirstDevicesHeard)
{
    const QList<SimulatedDevice> devices{cliModule(21), cliModule(22), cliModule(23)};
    start(devices);
    EXPECT_EQ(runWhileAnnouncing({u"scan"_s, u"--listen"_s, u"5"_s, u"--max"_s, u"2"_s, u"--json"_s}, devices),
              ExitStatus::AllWell);
    const QJsonArray rows = jsonOutput().value(u"devices"_s).toArray();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[1].toObject().value(u"ipAddress"_s).toString(), devices[1].ip);
    EXPECT_EQ(simulator.connections(devices[2].ip), 0);

    // Fewer heard than expected: the scan itself went well, the site did not.
    console.clear();
    EXPECT_EQ(runWhileAnnouncing({u"scan"_s, u"--listen"_s, u"5"_s, u"--max"_s, u"2"_s, u"--expect-min"_s, u"3"_s},
                                 devices),
              ExitStatus::SomeFailed);
}

// The module tells its version only in announcements: a device that answers
// but was never heard has version "unknown"; an address where nothing answers
// is not found and makes the query end with 1.
TEST_F(CliScanTest, QueryOfDevicesNeverAnnounced)
{
    const SimulatedDevice silent = cliModule(31);
    const SimulatedDevice heard = cliModule(32);
    start({silent, heard});
    const QString nobody = u"127.0.9.39"_s;

    EXPECT_EQ(runWhileAnnouncing({u"query"_s, silent.ip, heard.ip, u"--listen"_s, u"1"_s}, {heard}),
              ExitStatus::AllWell);
    const QStringList lines = console.stdOut().split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << console.stdOut().toStdString();
    EXPECT_TRUE(lines[1].startsWith(u"Wifly-GSX-1f  127.0.9.31"_s)) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].contains(QRegularExpression(u"unknown +no +ok"_s))) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].contains(QRegularExpression(u"2\\.38\\.3 +yes +ok"_s))) << lines[2].toStdString();

    console.clear();
    EXPECT_EQ(run({u"query"_s, nobody, u"--listen"_s, u"0.2"_s, u"--json"_s}), ExitStatus::SomeFailed);
    const QJsonObject row = jsonDevice();
    EXPECT_EQ(row.value(u"target"_s).toString(), nobody);
    EXPECT_TRUE(row.value(u"versionBefore"_s).isNull());
    EXPECT_FALSE(row.value(u"heard"_s).toBool());
    EXPECT_EQ(row.value(u"result"_s).toString(), u"not-found");
    EXPECT_TRUE(console.stdErr().contains(u"no device was heard"_s)) << console.stdErr().toStdString();
}

// Whatever a module announces or answers reaches the terminal with its control
// characters escaped: no retitled window, no cleared screen. The JSON keeps
// the text as it came, in JSON's own escapes.
TEST_F(CliScanTest, TextFromTheNetworkIsEscapedOnTheTerminal)
{
    const QString hostile = u"2.38.3\x1b]0;owned\x07\x1b[2J\x1b[31m"_s;
    SimulatedDevice device = cliModule(35, hostile);
    device.replies.insert(u"get mac"_s, "get mac\r\nMac Addr=00:06:66:12:ab:\x1b\x9b\r\n");
    start({device});

    EXPECT_EQ(runWhileAnnouncing({u"scan"_s, u"--listen"_s, u"1"_s}, {device}), ExitStatus::AllWell);
    const QString table = console.stdOut();
    EXPECT_FALSE(table.contains(QChar(0x1b))) << table.toStdString();
    EXPECT_FALSE(table.contains(QChar(0x07)));
    EXPECT_TRUE(table.contains(u"2.38.3\\x1b]0;owned\\x07\\x1b[2J\\x1b[31m"_s)) << table.toStdString();
    EXPECT_TRUE(table.contains(u"Wifly-GSX-\\x1b"_s)) << table.toStdString();

    console.clear();
    EXPECT_EQ(runWhileAnnouncing({u"scan"_s, u"--listen"_s, u"1"_s, u"--json"_s}, {device}), ExitStatus::AllWell);
    EXPECT_FALSE(console.stdOut().contains(QChar(0x1b)));
    EXPECT_EQ(jsonDevice().value(u"versionBefore"_s).toString(), hostile);
    EXPECT_TRUE(jsonDevice().value(u"macAddress"_s).isNull()); // not six hexadecimal pairs

    console.clear();
    EXPECT_EQ(runWhileAnnouncing({u"update"_s, device.ip, u"--listen"_s, u"1"_s}, {device}), ExitStatus::AllWell);
    EXPECT_FALSE(console.stdOut().contains(QChar(0x1b))) << console.stdOut().toStdString();
    EXPECT_TRUE(console.stdOut().contains(u"2.38.3\\x1b]0;owned"_s)) << console.stdOut().toStdString();
}

// A deadline that passes while devices are queried: those not started end
// not done, the report says the deadline was reached, standard error says
// so, and the scan ends with status 1 like any other command.
TEST_F(CliScanTest, DeadlineReachedWhileQueryingIsReported)
{
    const SimulatedDevice first = cliModule(36);
    const SimulatedDevice second = cliModule(37);
    start({first, second}, 100);
    // The clock jumps past the deadline while the first device is asked.
    simulator.setLogger([this](const QString &line) {
        if (line.contains(u"show io"_s))
            clockAhead = std::chrono::hours(1);
    });

    for (const QString &command : {u"scan"_s, u"query"_s}) {
        console.clear();
        clockAhead = std::chrono::steady_clock::duration::zero();
        QStringList arguments{command, u"--max"_s, u"2"_s, u"--jobs"_s, u"1"_s, u"--timeout"_s, u"600"_s, u"--json"_s};
        if (command == u"query")
            arguments += QStringList{first.ip, second.ip};
        EXPECT_EQ(run(arguments), ExitStatus::SomeFailed) << command.toStdString();
        EXPECT_TRUE(jsonOutput().value(u"deadlineReached"_s).toBool()) << console.stdOut().toStdString();
        EXPECT_EQ(jsonOutput().value(u"counts"_s).toObject().value(u"not-done"_s).toInt(), 1);
        EXPECT_TRUE(console.stdErr().contains(u"the deadline passed"_s)) << console.stdErr().toStdString();
    }
}

TEST_F(CliScanTest, AnnouncementPortInUseEndsWithThree)
{
    start({});
    const int holder = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(announcementPort);
    ASSERT_EQ(::bind(holder, reinterpret_cast<const sockaddr *>(&local), sizeof local), 0);

    for (const QStringList &arguments : {QStringList{u"scan"_s}, QStringList{u"update"_s, u"--all"_s},
                                         QStringList{u"query"_s, u"127.0.9.41"_s}}) {
        console.clear();
        EXPECT_EQ(run(arguments), ExitStatus::PortInUse) << arguments.join(u' ').toStdString();
        EXPECT_TRUE(console.stdErr().contains(u"is another program, e.g. the TAMSEL Firmup Utility dialog, listening?"_s))
            << console.stdErr().toStdString();
        EXPECT_TRUE(console.stdOut().isEmpty());

        console.clear();
        EXPECT_EQ(run(arguments + QStringList{u"--json"_s}), ExitStatus::PortInUse);
        const QJsonObject error = jsonOutput().value(u"error"_s).toObject();
        EXPECT_EQ(error.value(u"code"_s).toString(), u"port-in-use");
        EXPECT_TRUE(error.value(u"message"_s).toString().contains(u"is in use"_s));
    }
    ::close(holder);
    EXPECT_EQ(simulator.connections(u"127.0.9.41"_s), 0);
}
} // namespace
