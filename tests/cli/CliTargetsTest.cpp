// SPDX-License-Identifier: MIT
// Devices named by MAC address and listed in a file.
#include "CliFixture.h"

#include "channel/TextId.h"
#include "channel/TextTable.h"
#include "cli/ExitStatus.h"
#include "support/Eventually.h"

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

// A MAC address names a module once the module said so. The neighbour table
// only chooses whom to ask first: a module it names is asked "get mac"; then,
// only while a MAC address is still unmatched, the devices on the updatable
// version, then the rest. A password-locked module cannot be asked before its
// login: the table, read after a ping, must name its MAC address at its
// address alone, and the module confirms it after the login, on the
// connection that acts, before anything else. Letter case and '-' do not matter.
TEST_F(CliTargetsTest, MacAddressesAreMatchedCheapestFirst)
{
    SimulatedDevice asked = cliModule(91);                  // matched by its "get mac"
    SimulatedDevice locked = cliModule(92);                 // matched by the table after a ping
    locked.password = u"pw-mac-92"_s;
    const SimulatedDevice tabled = cliModule(93, u"4.41"_s); // the table hints, its "get mac" confirms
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
    // The acting connection asks first; the module on newer firmware was asked, never changed.
    EXPECT_EQ(simulator.commands(asked.ip).mid(4, 3), (QStringList{u"$$$"_s, u"get mac"_s, u"ping ping.example.invalid"_s}))
        << simulator.commands(asked.ip).join(u" | "_s).toStdString();
    EXPECT_EQ(simulator.commands(locked.ip),
              (QStringList{locked.password, u"$$$"_s, u"get mac"_s, u"ping ping.example.invalid"_s, u"ls"_s}));
    EXPECT_EQ(simulator.commands(tabled.ip), (QStringList{u"$$$"_s, u"get mac"_s, u"show io"_s, u"get wlan"_s}));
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

// Module X moved to another address; an updated module took X's old one,
// where a stale neighbour table still names X. The work goes to X where it
// really is; the module the table names is asked, never changed, and never
// blinks.
TEST_F(CliTargetsTest, StaleNeighbourTableNeverSendsTheWorkToAnotherModule)
{
    SimulatedDevice moved = cliModule(81);
    moved.listing = "ls\r\n 12  101  3   wifly-GSX-400.img\r\n<4.00> ";
    const SimulatedDevice inItsPlace = cliModule(82, u"4.41"_s);
    start({inItsPlace, moved}, 100);
    SimulatedDevice stale = moved;
    stale.ip = inItsPlace.ip;
    knowInNeighbourTable({stale});

    EXPECT_EQ(run({u"update"_s, moved.mac, u"--listen"_s, u"1"_s, u"--json"_s}), ExitStatus::AllWell)
        << console.stdOut().toStdString();
    const QJsonArray rows = jsonOutput().value(u"devices"_s).toArray();
    ASSERT_EQ(rows.size(), 1) << console.stdOut().toStdString();
    EXPECT_EQ(rows[0].toObject().value(u"ipAddress"_s).toString(), moved.ip);
    EXPECT_EQ(rows[0].toObject().value(u"result"_s).toString(), u"updated");
    EXPECT_TRUE(simulator.commands(moved.ip).contains(u"boot image 12"_s));
    EXPECT_EQ(simulator.commands(inItsPlace.ip), (QStringList{u"$$$"_s, u"get mac"_s, u"show io"_s, u"get wlan"_s}));

    console.clear();
    EXPECT_EQ(run({u"led"_s, moved.mac, u"--listen"_s, u"1"_s}), ExitStatus::AllWell) << console.stdOut().toStdString();
    EXPECT_TRUE(eventually([&] { return simulator.ledToggles(moved.ip) == 2; })) << simulator.ledToggles(moved.ip);
    EXPECT_EQ(simulator.ledToggles(inItsPlace.ip), 0);
}

// A password-locked module can confirm its MAC address only after the login:
// the password goes nowhere while the table names that MAC address at two
// addresses, and where the one address the table names holds a module with
// another MAC address, the password is all it gets before the check fails.
TEST_F(CliTargetsTest, LockedModuleGetsThePasswordOnlyWhereTheTableIsUnambiguous)
{
    SimulatedDevice locked = cliModule(83);
    locked.password = u"pw-mac-83"_s;
    SimulatedDevice other = cliModule(84);
    other.password = locked.password;
    start({locked, other}, 100);
    environmentPassword = locked.password;

    SimulatedDevice twice = locked;
    twice.ip = other.ip;
    knowInNeighbourTable({locked, twice});
    EXPECT_EQ(run({u"update"_s, locked.mac, u"--listen"_s, u"1"_s, u"--json"_s}), ExitStatus::SomeFailed)
        << console.stdOut().toStdString();
    EXPECT_EQ(jsonDevice().value(u"result"_s).toString(), u"not-found");
    EXPECT_TRUE(simulator.commands(locked.ip).isEmpty()) << simulator.commands(locked.ip).join(u" | "_s).toStdString();
    EXPECT_TRUE(simulator.commands(other.ip).isEmpty());

    // The table names the MAC address at the other module's address alone.
    console.clear();
    SimulatedDevice misplaced = locked;
    misplaced.ip = other.ip;
    knowInNeighbourTable({misplaced});
    EXPECT_EQ(run({u"update"_s, locked.mac, u"--listen"_s, u"1"_s, u"--json"_s}), ExitStatus::SomeFailed)
        << console.stdOut().toStdString();
    EXPECT_EQ(jsonDevice(other.ip).value(u"result"_s).toString(), u"not-found");
    EXPECT_EQ(jsonDevice(other.ip).value(u"changed"_s).toBool(), false);
    EXPECT_EQ(simulator.commands(other.ip), (QStringList{other.password, u"$$$"_s, u"get mac"_s}));
    EXPECT_TRUE(simulator.commands(locked.ip).isEmpty());
}

// The LED check asks "get mac" at both of its logins; a module that no longer
// confirms the MAC address at the second gets no second "lites", and the
// summary says the LED may still be blinking.
TEST_F(CliTargetsTest, LedCheckStopsWhenTheSecondLoginMeetsAnotherModule)
{
    const SimulatedDevice first = cliModule(85);
    start({first}, 100);
    knowInNeighbourTable({first});
    SimulatedDevice replacement = cliModule(85);
    replacement.mac = u"00:06:66:12:cd:85"_s;
    const quint16 commandPort = simulator.commandPort();
    console.errHook = [&](const QString &text) {
        // Once the LED blinks, another module takes the address.
        if (text.contains(loadText(TextId::LedMessage))) {
            QString error;
            EXPECT_TRUE(simulator.start({replacement}, commandPort, 0, &error)) << error.toStdString();
        }
    };

    EXPECT_EQ(run({u"led"_s, first.mac, u"--listen"_s, u"1"_s}), ExitStatus::SomeFailed) << console.stdOut().toStdString();
    EXPECT_EQ(simulator.commands(replacement.ip), (QStringList{u"$$$"_s, u"get mac"_s}));
    EXPECT_EQ(simulator.ledToggles(replacement.ip), 0);
    EXPECT_TRUE(console.stdOut().contains(u"not-found; the LED may still be blinking"_s)) << console.stdOut().toStdString();
}

// Several --devices files are all read, in the order given.
TEST_F(CliTargetsTest, EveryDevicesFileIsRead)
{
    const SimulatedDevice first = cliModule(86);
    const SimulatedDevice second = cliModule(87);
    start({first, second}, 100);
    const QString a = writeFile(u"a.list"_s, first.ip.toLatin1() + "\n");
    const QString b = writeFile(u"b.list"_s, "\xEF\xBB\xBF" + second.mac.toLatin1() + "\r\n");

    EXPECT_EQ(run({u"query"_s, u"--devices"_s, a, u"--devices"_s, b, u"--listen"_s, u"1"_s, u"--json"_s}),
              ExitStatus::AllWell);
    const QJsonArray rows = jsonOutput().value(u"devices"_s).toArray();
    ASSERT_EQ(rows.size(), 2) << console.stdOut().toStdString();
    EXPECT_EQ(rows[0].toObject().value(u"ipAddress"_s).toString(), first.ip);
    EXPECT_EQ(rows[1].toObject().value(u"ipAddress"_s).toString(), second.ip);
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
