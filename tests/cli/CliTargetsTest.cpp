// SPDX-License-Identifier: MIT
// Devices named by MAC address and listed in a file.
#include "CliFixture.h"

#include "cli/ExitStatus.h"

#include <QTemporaryDir>

namespace {
class CliTargetsTest : public CliFixture {
protected:
    // A neighbour table as the kernel lists it, knowing these devices.
    void knowInNeighbourTable(const QList<SimulatedDevice> &devices)
    {
        QByteArray table = "IP address       HW type     Flags       HW address            Mask     Device\n";
        for (const SimulatedDevice &device : devices)
            table += device.ip.toLatin1() + "  0x1  0x2  " + device.mac.toLatin1() + "  *  lo\n";
        neighbourTablePath = writeFile(u"arp"_s, table);
    }

    QString writeFile(const QString &name, const QByteArray &content)
    {
        QFile file(scratch.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return file.fileName();
    }

    QTemporaryDir scratch;
};

// A MAC address is matched through the neighbour table first (no connection
// to a device the update would not touch), then through the query of the
// devices on the updatable version, then, only while one is still
// unmatched, through the query of the rest. Letter case and '-' do not matter.
TEST_F(CliTargetsTest, MacAddressesAreMatchedCheapestFirst)
{
    SimulatedDevice asked = cliModule(91);                  // matched by its "get mac"
    SimulatedDevice locked = cliModule(92);                 // matched by the table, then updated
    locked.password = u"pw-mac-92"_s;
    const SimulatedDevice tabled = cliModule(93, u"4.41"_s); // matched by the table alone
    const SimulatedDevice newer = cliModule(94, u"4.41"_s);  // asked only while a MAC is unmatched
    const QList<SimulatedDevice> devices{asked, locked, tabled, newer};
    start(devices, 100);
    knowInNeighbourTable({locked, tabled});
    environmentPassword = locked.password;

    EXPECT_EQ(run({u"update"_s, u"--dry-run"_s, asked.mac.toUpper().replace(u':', u'-'), locked.mac, tabled.mac,
                   u"--listen"_s, u"1"_s, u"--json"_s}),
              ExitStatus::AllWell)
        << console.stdOut().toStdString();
    EXPECT_EQ(jsonDevice(asked.ip).value(u"target"_s).toString(), asked.mac);
    EXPECT_EQ(jsonDevice(asked.ip).value(u"result"_s).toString(), u"would-update");
    EXPECT_EQ(jsonDevice(locked.ip).value(u"result"_s).toString(), u"would-update");
    EXPECT_EQ(jsonDevice(locked.ip).value(u"accessMode"_s).toString(), u"password-locked");
    EXPECT_EQ(jsonDevice(tabled.ip).value(u"result"_s).toString(), u"up-to-date");
    EXPECT_EQ(jsonDevice(tabled.ip).value(u"name"_s).toString(), u"Wifly-GSX-5d");
    EXPECT_EQ(simulator.connections(tabled.ip), 0);
    EXPECT_EQ(simulator.connections(newer.ip), 0);

    console.clear();
    const QString nobody = u"00:06:66:12:ab:ff"_s;
    EXPECT_EQ(run({u"update"_s, newer.mac, nobody, u"--listen"_s, u"1"_s, u"--json"_s}), ExitStatus::SomeFailed);
    EXPECT_EQ(jsonDevice(newer.ip).value(u"result"_s).toString(), u"up-to-date");
    const QJsonObject missing = jsonOutput().value(u"devices"_s).toArray().at(1).toObject();
    EXPECT_EQ(missing.value(u"target"_s).toString(), nobody);
    EXPECT_TRUE(missing.value(u"ipAddress"_s).isNull());
    EXPECT_EQ(missing.value(u"result"_s).toString(), u"not-found");
}

// One address a line, comments and blank lines left out, in the order listed;
// a line that is no address ends the run before anything is heard, naming
// the file and the line but not what the line says.
TEST_F(CliTargetsTest, DevicesFromAFile)
{
    const SimulatedDevice first = cliModule(95);
    const SimulatedDevice second = cliModule(96);
    start({first, second}, 100);
    const QString list = writeFile(u"devices"_s, "# site 7\n\n" + second.ip.toLatin1() + "   # rack 2\n  "
                                                     + first.mac.toUpper().toLatin1() + "\n");

    EXPECT_EQ(run({u"query"_s, u"--devices"_s, list, u"--listen"_s, u"1"_s, u"--json"_s}), ExitStatus::AllWell);
    const QJsonArray rows = jsonOutput().value(u"devices"_s).toArray();
    ASSERT_EQ(rows.size(), 2) << console.stdOut().toStdString();
    EXPECT_EQ(rows[0].toObject().value(u"target"_s).toString(), second.ip);
    EXPECT_EQ(rows[1].toObject().value(u"target"_s).toString(), first.mac);
    EXPECT_EQ(rows[1].toObject().value(u"ipAddress"_s).toString(), first.ip);

    console.clear();
    const int connections = simulator.connections(second.ip);
    const QString wrong = writeFile(u"wrong"_s, second.ip.toLatin1() + "\n# fine\nhunter2-secret\n");
    EXPECT_EQ(run({u"update"_s, u"--devices"_s, wrong, u"--json"_s}), ExitStatus::UsageOrSettings);
    const QJsonObject error = jsonOutput().value(u"error"_s).toObject();
    EXPECT_EQ(error.value(u"code"_s).toString(), u"devices-file");
    EXPECT_TRUE(error.value(u"message"_s).toString().contains(wrong + u", line 3"_s)) << console.stdOut().toStdString();
    EXPECT_FALSE(console.stdOut().contains(u"hunter2"_s));
    EXPECT_FALSE(console.stdErr().contains(u"hunter2"_s));
    EXPECT_EQ(simulator.connections(second.ip), connections);
}
} // namespace
