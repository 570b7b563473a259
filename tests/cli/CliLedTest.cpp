// SPDX-License-Identifier: MIT
// The LED check of several devices: each found device blinks, several at
// once; a dry run finds and confirms each one and blinks none.
#include "CliFixture.h"

#include "cli/ExitStatus.h"
#include "support/Eventually.h"

#include <QElapsedTimer>

namespace {

class CliLedTest : public CliFixture {
protected:
    QJsonArray ledOperations()
    {
        console.clear();
        EXPECT_EQ(run({u"history"_s, u"--json"_s}), ExitStatus::AllWell);
        QJsonArray leds;
        for (const QJsonValue &operation : jsonOutput().value(u"operations"_s).toArray()) {
            if (operation.toObject().value(u"operation"_s).toString() == u"led"_s)
                leds.append(operation);
        }
        return leds;
    }
};

// Two devices blink at the same time with --jobs 2; a MAC address that
// matches no module heard is not found and fails the run; each check is on
// record.
TEST_F(CliLedTest, BlinksSeveralDevicesAtOnce)
{
    const SimulatedDevice first = cliModule(241);
    const SimulatedDevice second = cliModule(242);
    start({first, second}, 100);
    QElapsedTimer clock;
    clock.start();
    QHash<QString, qint64> blinkedAt;
    std::mutex guard;
    console.errHook = [&](const QString &text) {
        for (const SimulatedDevice &device : {first, second}) {
            if (text.startsWith(device.ip + u": Green LED is on the blink."_s)) {
                const std::lock_guard lock(guard);
                blinkedAt.insert(device.ip, clock.elapsed());
            }
        }
    };
    const QString nobody = u"00:06:66:00:00:99"_s;
    EXPECT_EQ(run({u"led"_s, first.ip, second.ip, nobody, u"--jobs"_s, u"2"_s, u"--listen"_s, u"1"_s, u"--json"_s}),
              ExitStatus::SomeFailed)
        << console.stdOut().toStdString();
    console.errHook = {};
    EXPECT_EQ(jsonOutput().value(u"command"_s).toString(), u"led"_s);
    for (const SimulatedDevice &device : {first, second}) {
        EXPECT_EQ(jsonDevice(device.ip).value(u"result"_s).toString(), u"ok"_s);
        EXPECT_FALSE(jsonDevice(device.ip).value(u"changed"_s).toBool());
        EXPECT_TRUE(eventually([&] { return simulator.ledToggles(device.ip) == 2; })) << simulator.ledToggles(device.ip);
    }
    const QJsonArray devices = jsonOutput().value(u"devices"_s).toArray();
    ASSERT_EQ(devices.size(), 3);
    EXPECT_EQ(devices[2].toObject().value(u"target"_s).toString(), nobody);
    EXPECT_EQ(devices[2].toObject().value(u"result"_s).toString(), u"not-found"_s);
    ASSERT_EQ(blinkedAt.size(), 2);
    // Both blink within one blink time of each other: side by side, not one after the other.
    EXPECT_LT(std::abs(blinkedAt.value(first.ip) - blinkedAt.value(second.ip)), 300);
    EXPECT_EQ(ledOperations().size(), 2);
}

// A dry run logs in to each device, has a module named by MAC address confirm
// it, and sends no "lites"; it leaves nothing on record.
TEST_F(CliLedTest, DryRunFindsAndConfirmsButBlinksNothing)
{
    const SimulatedDevice byAddress = cliModule(243);
    const SimulatedDevice byMac = cliModule(244);
    start({byAddress, byMac}, 100);
    EXPECT_EQ(run({u"led"_s, byAddress.ip, byMac.mac, u"--dry-run"_s, u"--listen"_s, u"1"_s, u"--json"_s}),
              ExitStatus::AllWell)
        << console.stdOut().toStdString();
    EXPECT_TRUE(jsonOutput().value(u"dryRun"_s).toBool());
    EXPECT_EQ(jsonDevice(byAddress.ip).value(u"result"_s).toString(), u"ok"_s);
    EXPECT_EQ(jsonDevice(byMac.ip).value(u"result"_s).toString(), u"ok"_s);
    EXPECT_EQ(simulator.ledToggles(byAddress.ip), 0);
    EXPECT_EQ(simulator.ledToggles(byMac.ip), 0);
    EXPECT_FALSE(simulator.commands(byAddress.ip).contains(u"lites"_s));
    EXPECT_EQ(simulator.commands(byMac.ip).count(u"get mac"_s), 2) << "its query, then the connection that would blink";
    EXPECT_TRUE(ledOperations().isEmpty());
}

// A target with a line end, as a script that read it from a file may pass
// it, is no address: every command refuses it, the line end shown as an
// escape, so that the refusal stays one line (and the hint at --help another).
TEST_F(CliLedTest, ATargetWithALineEndIsRefused)
{
    for (const QString &command : {u"led"_s, u"update"_s, u"query"_s, u"history"_s}) {
        console.clear();
        EXPECT_EQ(run({command, u"00:06:66:d0:00:42\n"_s}), ExitStatus::UsageOrSettings) << command.toStdString();
        EXPECT_TRUE(console.stdErr().contains(u"'00:06:66:d0:00:42\\x0a' is neither an IPv4 nor a MAC address"_s))
            << console.stdErr().toStdString();
        EXPECT_EQ(console.stdErr().count(u'\n'), 2) << console.stdErr().toStdString();
    }
}

} // namespace
