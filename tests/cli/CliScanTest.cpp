// SPDX-License-Identifier: MIT
#include "CliFixture.h"

#include "channel/TextTable.h"
#include "cli/ExitStatus.h"

#include <QJsonArray>
#include <QRegularExpression>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
class CliScanTest : public CliFixture {};

// Six devices, more than the dialog's four, announcing out of address order:
// every one is listed, in the order heard, in the table and in the JSON.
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
    }
    EXPECT_TRUE(lines[2].contains(loadText(TextId::AdHoc)));
    EXPECT_TRUE(lines[3].contains(QRegularExpression(u"4\\.41 +no"_s))) << lines[3].toStdString();

    console.clear();
    EXPECT_EQ(runWhileAnnouncing({u"scan"_s, u"--listen"_s, u"2"_s, u"--json"_s}, devices), ExitStatus::AllWell);
    const QJsonArray rows = jsonOutput().value(u"devices"_s).toArray();
    ASSERT_EQ(rows.size(), devices.size());
    for (qsizetype i = 0; i < devices.size(); ++i) {
        const QJsonObject row = rows[i].toObject();
        EXPECT_EQ(row.value(u"ipAddress"_s).toString(), devices[i].ip);
        EXPECT_EQ(row.value(u"macAddress"_s).toString(), devices[i].mac);
        EXPECT_EQ(row.value(u"version"_s).toString(), devices[i].version);
        EXPECT_EQ(row.value(u"updatable"_s).toBool(), devices[i].version == u"2.38.3");
        EXPECT_EQ(row.value(u"state"_s).toString(), u"ok");
    }
    EXPECT_EQ(rows[1].toObject().value(u"accessMode"_s).toString(), u"ad-hoc");
    EXPECT_EQ(rows[0].toObject().value(u"accessMode"_s).toString(), u"infrastructure");
}

// --max bounds the devices kept, so that forged senders cannot grow the list.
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
}

// The module tells its version only in announcements: a device that answers
// but was never heard has version "unknown"; an address where nothing answers
// is listed as such and makes the query end with 1.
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
    const QJsonObject row = jsonOutput().value(u"devices"_s).toArray().at(0).toObject();
    EXPECT_EQ(row.value(u"ipAddress"_s).toString(), nobody);
    EXPECT_TRUE(row.value(u"version"_s).isNull());
    EXPECT_FALSE(row.value(u"heard"_s).toBool());
    EXPECT_EQ(row.value(u"state"_s).toString(), u"no-answer");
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
    }
    ::close(holder);
    EXPECT_EQ(simulator.connections(u"127.0.9.41"_s), 0);
}
} // namespace
