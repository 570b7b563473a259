// SPDX-License-Identifier: MIT
// Updates verified by what the modules announce afterwards, rollout limits,
// and what the ledger makes of a run.
#include "CliFixture.h"

#include "cli/ExitStatus.h"

#include <QFile>
#include <QRegularExpression>

namespace {
const QByteArray storedImage = "ls\r\n 12  101  3   wifly-GSX-400.img\r\n<4.00> ";
using Then = RestartAfterUpdate::Then;

// A module on 2.38.3 that boots a stored image and then comes back as given;
// none: it goes on announcing 2.38.3 as if nothing had happened.
SimulatedDevice restarting(int host, std::optional<RestartAfterUpdate> restart)
{
    SimulatedDevice device = cliModule(host);
    device.listing = storedImage;
    device.restartAfterUpdate = restart;
    if (restart && restart->then == Then::NewVersion)
        device.versionAfterUpdate = u"4.41"_s;
    return device;
}

class CliVerificationTest : public CliFixture {
protected:
    QJsonArray history(const QStringList &more = {})
    {
        console.clear();
        EXPECT_EQ(run(QStringList{u"history"_s, u"--json"_s} + more), ExitStatus::AllWell) << console.stdErr().toStdString();
        return jsonOutput().value(u"operations"_s).toArray();
    }

    static QStringList changing(const QStringList &commands)
    {
        QStringList changed;
        for (const QString &command : commands) {
            if (command.startsWith(u"set "_s) || command.startsWith(u"boot image"_s) || command == u"ftp update"_s)
                changed.append(command);
        }
        return changed;
    }
};

// Every way a module can come back, in one run: the watches run side by
// side, each decided as soon as it can be, and the exit status tells that
// some did not come back on the new firmware. The ledger keeps each verdict.
TEST_F(CliVerificationTest, EachWayBackHasItsVerification)
{
    const struct {
        SimulatedDevice device;
        QString verification;
        QString versionAfter;
    } modules[] = {
        {restarting(161, RestartAfterUpdate{0, 600, Then::NewVersion}), u"confirmed"_s, u"4.41"_s},
        {restarting(162, std::nullopt), u"restart-pending"_s, {}},
        {restarting(163, RestartAfterUpdate{0, 700, Then::OldVersion}), u"not-taken"_s, {}},
        {restarting(164, RestartAfterUpdate{0, 0, Then::Never}), u"silent"_s, {}},
        {restarting(165, RestartAfterUpdate{150, 0, Then::Never}), u"silent"_s, {}}, // heard once more, then never
    };
    QList<SimulatedDevice> devices;
    for (const auto &module : modules)
        devices.append(module.device);
    start(devices, 100);

    EXPECT_EQ(run({u"update"_s, u"--all"_s, u"--listen"_s, u"1"_s, u"--jobs"_s, u"5"_s, u"--verify-wait"_s, u"2"_s,
                   u"--json"_s}),
              ExitStatus::SomeFailed)
        << console.stdOut().toStdString();
    for (const auto &module : modules) {
        const QJsonObject device = jsonDevice(module.device.ip);
        EXPECT_EQ(device.value(u"result"_s).toString(), u"updated"_s) << module.device.ip.toStdString();
        EXPECT_EQ(device.value(u"verification"_s).toString(), module.verification) << module.device.ip.toStdString();
        EXPECT_EQ(device.value(u"versionAfter"_s).toString(), module.versionAfter) << module.device.ip.toStdString();
    }
    const QJsonObject verifications = jsonOutput().value(u"verifications"_s).toObject();
    EXPECT_EQ(verifications.value(u"silent"_s).toInt(), 2);
    EXPECT_EQ(verifications.value(u"confirmed"_s).toInt(), 1);

    const QJsonArray operations = history();
    ASSERT_EQ(operations.size(), 5) << console.stdOut().toStdString();
    for (const auto &module : modules) {
        const auto found = std::find_if(operations.begin(), operations.end(), [&](const QJsonValue &operation) {
            return operation.toObject().value(u"ipAddress"_s).toString() == module.device.ip;
        });
        ASSERT_NE(found, operations.end());
        const QJsonObject operation = found->toObject();
        EXPECT_EQ(operation.value(u"state"_s).toString(), u"ended"_s);
        EXPECT_EQ(operation.value(u"result"_s).toString(), u"updated"_s);
        EXPECT_EQ(operation.value(u"verification"_s).toString(), module.verification) << module.device.ip.toStdString();
        EXPECT_EQ(operation.value(u"macAddress"_s).toString(), module.device.mac);
    }
}

// A watch holds no job: with one job, the second module is updated while the
// first is still watched, and both watches end in one wait.
TEST_F(CliVerificationTest, WatchesRunBesideTheNextUpdate)
{
    const SimulatedDevice first = restarting(166, std::nullopt);
    const SimulatedDevice second = restarting(167, std::nullopt);
    start({first, second}, 100);

    EXPECT_EQ(run({u"update"_s, first.ip, second.ip, u"--listen"_s, u"1"_s, u"--jobs"_s, u"1"_s, u"--verify-wait"_s,
                   u"3"_s}),
              ExitStatus::AllWell)
        << console.stdOut().toStdString();
    const QString said = console.stdErr();
    const qsizetype secondStarts = said.indexOf(second.ip + u":   0%"_s);
    const qsizetype firstDecided = said.indexOf(first.ip + u": verification restart-pending"_s);
    ASSERT_GE(secondStarts, 0) << said.toStdString();
    ASSERT_GE(firstDecided, 0) << said.toStdString();
    EXPECT_LT(secondStarts, firstDecided) << said.toStdString();
    EXPECT_TRUE(console.stdOut().contains(QRegularExpression(u"updated +restart-pending"_s))) << console.stdOut().toStdString();
}

// A restart's silence counts from the update command: a module that falls
// silent as soon as it takes "boot image" is already silent while the
// program pauses before it reads the answer. Here that pause takes most of
// the silence that makes a restart (400 ms), and a module silent a little
// longer than that did restart, one silent a little shorter did not.
TEST_F(CliVerificationTest, ARestartsSilenceCountsFromTheCommand)
{
    const SimulatedDevice restarted = restarting(181, RestartAfterUpdate{0, 550, Then::OldVersion});
    const SimulatedDevice paused = restarting(182, RestartAfterUpdate{0, 250, Then::OldVersion});
    start({restarted, paused}, 100);
    fast->edit([](ProtocolTiming &timing) { timing.listingPause = std::chrono::milliseconds(300); });

    EXPECT_EQ(run({u"update"_s, restarted.ip, paused.ip, u"--listen"_s, u"1"_s, u"--jobs"_s, u"2"_s,
                   u"--verify-wait"_s, u"2"_s, u"--json"_s}),
              ExitStatus::SomeFailed)
        << console.stdOut().toStdString();
    EXPECT_EQ(jsonDevice(restarted.ip).value(u"verification"_s).toString(), u"not-taken"_s);
    EXPECT_EQ(jsonDevice(paused.ip).value(u"verification"_s).toString(), u"restart-pending"_s);
}

// A module on record as updated and waiting for its restart is not updated
// again, neither for real nor in a dry run, and that is no change; --force
// updates it all the same.
TEST_F(CliVerificationTest, RestartPendingOnRecordIsNotUpdatedAgain)
{
    const SimulatedDevice pending = restarting(168, std::nullopt);
    start({pending}, 100);
    const QStringList update{u"update"_s, pending.ip, u"--listen"_s, u"1"_s, u"--verify-wait"_s, u"1"_s, u"--json"_s};
    ASSERT_EQ(run(update), ExitStatus::AllWell) << console.stdOut().toStdString();
    ASSERT_EQ(jsonDevice().value(u"verification"_s).toString(), u"restart-pending"_s);
    const qsizetype changesBefore = changing(simulator.commands(pending.ip)).size();

    for (const QStringList &again : {update, update + QStringList{u"--dry-run"_s}}) {
        console.clear();
        EXPECT_EQ(run(again), ExitStatus::AllWell) << console.stdOut().toStdString();
        const QJsonObject device = jsonDevice();
        EXPECT_EQ(device.value(u"result"_s).toString(), u"restart-pending"_s);
        EXPECT_FALSE(device.value(u"changed"_s).toBool());
        EXPECT_FALSE(device.value(u"pendingSince"_s).toString().isEmpty());
        EXPECT_EQ(device.value(u"verification"_s).toString(), u"not-checked"_s);
        EXPECT_EQ(jsonOutput().value(u"counts"_s).toObject().value(u"changed"_s).toInt(), 0);
    }
    EXPECT_EQ(changing(simulator.commands(pending.ip)).size(), changesBefore);

    console.clear();
    EXPECT_EQ(run({u"update"_s, pending.ip, u"--listen"_s, u"1"_s}), ExitStatus::AllWell);
    EXPECT_TRUE(console.stdOut().contains(u"--force updates it again"_s)) << console.stdOut().toStdString();

    console.clear();
    EXPECT_EQ(run(update + QStringList{u"--force"_s}), ExitStatus::AllWell);
    EXPECT_EQ(jsonDevice().value(u"result"_s).toString(), u"updated"_s);
    EXPECT_GT(changing(simulator.commands(pending.ip)).size(), changesBefore);
}

// The first devices go first; when one of them does not come back on the new
// firmware, the rest get nothing that changes them.
TEST_F(CliVerificationTest, CanaryHaltsOrOpensTheRollout)
{
    const SimulatedDevice canary = restarting(171, RestartAfterUpdate{0, 0, Then::Never});
    const SimulatedDevice rest1 = restarting(172, RestartAfterUpdate{0, 300, Then::NewVersion});
    const SimulatedDevice rest2 = restarting(173, RestartAfterUpdate{0, 300, Then::NewVersion});
    start({canary, rest1, rest2}, 100);

    EXPECT_EQ(run({u"update"_s, canary.ip, rest1.ip, rest2.ip, u"--canary"_s, u"1"_s, u"--jobs"_s, u"2"_s, u"--listen"_s,
                   u"1"_s, u"--verify-wait"_s, u"1.5"_s, u"--json"_s}),
              ExitStatus::SomeFailed);
    EXPECT_EQ(jsonDevice(canary.ip).value(u"verification"_s).toString(), u"silent"_s);
    for (const SimulatedDevice &device : {rest1, rest2}) {
        EXPECT_EQ(jsonDevice(device.ip).value(u"result"_s).toString(), u"not-done"_s);
        EXPECT_EQ(jsonDevice(device.ip).value(u"reasonCode"_s).toString(), u"rollout-halted"_s);
        EXPECT_TRUE(changing(simulator.commands(device.ip)).isEmpty());
    }
    const QJsonObject rollout = jsonOutput().value(u"rollout"_s).toObject();
    EXPECT_TRUE(rollout.value(u"halted"_s).toBool());
    EXPECT_EQ(rollout.value(u"haltReason"_s).toString(), u"canary-failed"_s);

    // The canary comes back on the new firmware: the rest follow.
    console.clear();
    EXPECT_EQ(run({u"update"_s, rest1.ip, rest2.ip, u"--canary"_s, u"1"_s, u"--listen"_s, u"1"_s, u"--verify-wait"_s,
                   u"3"_s}),
              ExitStatus::AllWell)
        << console.stdOut().toStdString();
    EXPECT_TRUE(console.stdOut().contains(QRegularExpression(rest2.ip + u" .* updated +confirmed 4.41"_s)))
        << console.stdOut().toStdString();
}

// Once as many devices failed as --max-failures allows, no further device
// starts; the summary says why.
TEST_F(CliVerificationTest, MaxFailuresStopsStartingDevices)
{
    QList<SimulatedDevice> devices;
    QStringList addresses;
    for (int host = 174; host < 178; ++host) {
        SimulatedDevice failing = restarting(host, std::nullopt);
        failing.bootImageOk = false;
        devices.append(failing);
        addresses.append(failing.ip);
    }
    start(devices, 100);

    EXPECT_EQ(run(QStringList{u"update"_s} + addresses
                  + QStringList{u"--max-failures"_s, u"2"_s, u"--jobs"_s, u"1"_s, u"--listen"_s, u"1"_s}),
              ExitStatus::SomeFailed);
    const QString summary = console.stdOut();
    EXPECT_EQ(summary.count(QRegularExpression(u"failed +update-failed"_s)), 2) << summary.toStdString();
    EXPECT_EQ(summary.count(QRegularExpression(u"not-done +rollout-halted"_s)), 2) << summary.toStdString();
    EXPECT_TRUE(summary.contains(u"The rollout halted: 2 device(s) failed (--max-failures)"_s)) << summary.toStdString();
    EXPECT_TRUE(changing(simulator.commands(devices.at(3).ip)).isEmpty());
}

// history, devices and forget over what a run recorded; an address where
// another module answers now is reported, not refused.
TEST_F(CliVerificationTest, LedgerCommandsAndAReplacedModule)
{
    const SimulatedDevice module = restarting(178, std::nullopt);
    start({module}, 100);
    ASSERT_EQ(run({u"update"_s, module.ip, u"--listen"_s, u"1"_s, u"--verify-wait"_s, u"0"_s}), ExitStatus::AllWell);
    EXPECT_EQ(history({module.mac}).size(), 1);
    EXPECT_EQ(history({module.ip, u"--since"_s, u"2999-01-01"_s}).size(), 0);

    console.clear();
    ASSERT_EQ(run({u"devices"_s, u"--json"_s}), ExitStatus::AllWell);
    const QJsonArray onRecord = jsonOutput().value(u"devices"_s).toArray();
    ASSERT_EQ(onRecord.size(), 1);
    EXPECT_EQ(onRecord[0].toObject().value(u"macAddress"_s).toString(), module.mac);
    EXPECT_EQ(onRecord[0].toObject().value(u"version"_s).toString(), u"2.38.3"_s);

    // Another module takes the address.
    SimulatedDevice replacement = module;
    replacement.mac = u"00:06:66:12:cd:b2"_s;
    start({replacement}, 100);
    console.clear();
    EXPECT_EQ(run({u"query"_s, module.ip, u"--listen"_s, u"1"_s, u"--json"_s}), ExitStatus::AllWell);
    EXPECT_EQ(jsonDevice().value(u"identityChanged"_s).toObject().value(u"previousMacAddress"_s).toString(), module.mac);

    console.clear();
    EXPECT_EQ(run({u"forget"_s, module.mac, u"00:06:66:00:00:01"_s, u"--json"_s}), ExitStatus::SomeFailed);
    EXPECT_EQ(jsonOutput().value(u"forgotten"_s).toArray(), QJsonArray{module.mac});
    EXPECT_EQ(history({module.mac}).size(), 0);
}

} // namespace
