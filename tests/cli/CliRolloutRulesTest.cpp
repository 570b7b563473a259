// SPDX-License-Identifier: MIT
// The run's rules as a fleet administrator meets them: canaries that must
// come back on the new firmware, modules kept back when their update did not
// take, a download watched from its command on, and what later runs learn.
#include "CliFixture.h"

#include "cli/ExitStatus.h"
#include "support/Eventually.h"

#include <QRegularExpression>

namespace {
const QByteArray storedImage = "ls\r\n 12  101  3   wifly-GSX-400.img\r\n<4.00> ";
using Then = RestartAfterUpdate::Then;

SimulatedDevice comingBack(int host, std::optional<RestartAfterUpdate> restart, bool storesImage = true)
{
    SimulatedDevice device = cliModule(host);
    if (storesImage)
        device.listing = storedImage;
    device.restartAfterUpdate = restart;
    if (!restart || restart->then == Then::NewVersion)
        device.versionAfterUpdate = u"4.41"_s;
    return device;
}

// A restart that begins as soon as the module is asked to install, before
// its answer.
RestartAfterUpdate restartAtCommand(int silentMs, Then then, bool dropsConnections)
{
    RestartAfterUpdate restart{0, silentMs, then};
    restart.atCommand = true;
    restart.dropsConnections = dropsConnections;
    return restart;
}

QStringList changing(const QStringList &commands)
{
    QStringList changed;
    for (const QString &command : commands) {
        if (command.startsWith(u"set "_s) || command.startsWith(u"boot image"_s) || command == u"ftp update"_s)
            changed.append(command);
    }
    return changed;
}

class CliRolloutRulesTest : public CliFixture {
protected:
    QJsonObject latestOperation(const QString &target)
    {
        console.clear();
        EXPECT_EQ(run({u"history"_s, target, u"--json"_s}), ExitStatus::AllWell) << console.stdErr().toStdString();
        return jsonOutput().value(u"operations"_s).toArray().first().toObject();
    }

    QStringList update(const QStringList &more)
    {
        return QStringList{u"update"_s, u"--listen"_s, u"1"_s} + more;
    }
};

// A canary whose module is still on the old firmware at the end of its watch
// proves nothing: the rest are not started, and the summary says which canary
// and why.
TEST_F(CliRolloutRulesTest, ACanaryThatWaitsForItsRestartHaltsTheRollout)
{
    SimulatedDevice waiting = comingBack(201, std::nullopt);
    waiting.versionAfterUpdate.clear(); // keeps announcing 2.38.3
    const SimulatedDevice rest = comingBack(202, RestartAfterUpdate{0, 500, Then::NewVersion});
    start({waiting, rest}, 100);

    EXPECT_EQ(run(update({waiting.ip, rest.ip, u"--canary"_s, u"1"_s, u"--verify-wait"_s, u"1"_s})),
              ExitStatus::SomeFailed);
    const QString summary = console.stdOut();
    EXPECT_TRUE(summary.contains(QRegularExpression(rest.ip + u" .* not-done .*rollout-halted"_s))) << summary.toStdString();
    EXPECT_TRUE(summary.contains(u"The rollout halted: the canary %1 did not pass (verification restart-pending)"_s.arg(waiting.ip)))
        << summary.toStdString();
    EXPECT_TRUE(changing(simulator.commands(rest.ip)).isEmpty());

    console.clear();
    EXPECT_EQ(run(update({waiting.ip, rest.ip, u"--canary"_s, u"1"_s, u"--verify-wait"_s, u"1"_s, u"--json"_s, u"--force"_s})),
              ExitStatus::SomeFailed);
    const QJsonObject rollout = jsonOutput().value(u"rollout"_s).toObject();
    EXPECT_EQ(rollout.value(u"haltReason"_s).toString(), u"canary-failed"_s);
    EXPECT_EQ(rollout.value(u"haltedBy"_s).toString(), waiting.ip);

    // A lone canary leaves no rest to hold back, and waiting for a restart is no failure.
    console.clear();
    EXPECT_EQ(run(update({waiting.ip, u"--canary"_s, u"1"_s, u"--verify-wait"_s, u"1"_s, u"--force"_s})),
              ExitStatus::AllWell);
    const QString alone = console.stdOut();
    EXPECT_TRUE(alone.contains(u"The rollout halted: the canary %1 did not pass (verification restart-pending); "
                               "no other device was left to start."_s.arg(waiting.ip)))
        << alone.toStdString();
    EXPECT_FALSE(alone.contains(u"the rest"_s)) << alone.toStdString();
}

// A canary whose announcements could not be watched (another program took
// the port once the listening was over) proves nothing either.
TEST_F(CliRolloutRulesTest, ACanaryThatCouldNotBeWatchedHaltsTheRollout)
{
    const SimulatedDevice canary = comingBack(214, RestartAfterUpdate{0, 300, Then::NewVersion});
    const SimulatedDevice rest = comingBack(215, RestartAfterUpdate{0, 300, Then::NewVersion});
    start({canary, rest}, 100);
    int holder = -1;
    console.errHook = [&](const QString &text) {
        if (holder >= 0 || !text.contains(canary.ip + u":   0%"_s))
            return;
        holder = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_port = htons(announcementPort);
        EXPECT_EQ(::bind(holder, reinterpret_cast<const sockaddr *>(&local), sizeof local), 0);
    };
    EXPECT_EQ(run(update({canary.ip, rest.ip, u"--canary"_s, u"1"_s, u"--verify-wait"_s, u"2"_s})),
              ExitStatus::SomeFailed);
    console.errHook = {};
    ::close(holder);
    EXPECT_TRUE(console.stdOut().contains(
        u"The rollout halted: the canary %1 did not pass (its announcements could not be watched)"_s.arg(canary.ip)))
        << console.stdOut().toStdString();
    EXPECT_TRUE(console.stdErr().contains(u"the updated modules could not be watched"_s)) << console.stdErr().toStdString();
    EXPECT_TRUE(changing(simulator.commands(rest.ip)).isEmpty());
}

// Without a watch no canary could pass: a real run refuses the combination
// before it sends anything; a dry run, which needs no watch, takes it.
TEST_F(CliRolloutRulesTest, ACanaryNeedsTheWatch)
{
    const SimulatedDevice module = comingBack(203, std::nullopt);
    start({module}, 100);
    EXPECT_EQ(run(update({module.ip, u"--canary"_s, u"1"_s, u"--verify-wait"_s, u"0"_s, u"--json"_s})),
              ExitStatus::UsageOrSettings);
    EXPECT_EQ(jsonOutput().value(u"error"_s).toObject().value(u"code"_s).toString(), u"usage"_s);
    EXPECT_EQ(simulator.connections(module.ip), 0);

    console.clear();
    EXPECT_EQ(run(update({module.ip, u"--canary"_s, u"1"_s, u"--verify-wait"_s, u"0"_s, u"--dry-run"_s})),
              ExitStatus::AllWell)
        << console.stdErr().toStdString();
}

// A module that came back on the old firmware is held on the next run:
// nothing that changes it is sent, the run ends well, it is no canary (the
// next device is), and --force tries it again.
TEST_F(CliRolloutRulesTest, AModuleThatDidNotTakeItsUpdateIsHeld)
{
    const SimulatedDevice stubborn = comingBack(204, RestartAfterUpdate{0, 600, Then::OldVersion});
    const SimulatedDevice healthy = comingBack(205, RestartAfterUpdate{0, 500, Then::NewVersion});
    start({stubborn, healthy}, 100);
    ASSERT_EQ(run(update({stubborn.ip, u"--verify-wait"_s, u"3"_s})), ExitStatus::SomeFailed) << console.stdOut().toStdString();
    ASSERT_EQ(latestOperation(stubborn.mac).value(u"verification"_s).toString(), u"not-taken"_s);
    const qsizetype changesBefore = changing(simulator.commands(stubborn.ip)).size();

    console.clear();
    EXPECT_EQ(run(update({stubborn.ip, healthy.ip, u"--canary"_s, u"1"_s, u"--verify-wait"_s, u"3"_s})),
              ExitStatus::AllWell)
        << console.stdOut().toStdString();
    EXPECT_TRUE(console.stdOut().contains(QRegularExpression(
        stubborn.ip + u" .* held .*not-taken-before; updated \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d UTC, but the new firmware did "
                      "not take: not updated again; --force tries again"_s)))
        << console.stdOut().toStdString();
    EXPECT_TRUE(console.stdOut().contains(QRegularExpression(healthy.ip + u" .* updated +confirmed 4.41"_s)))
        << console.stdOut().toStdString();
    EXPECT_EQ(changing(simulator.commands(stubborn.ip)).size(), changesBefore);
    EXPECT_EQ(latestOperation(stubborn.mac).value(u"result"_s).toString(), u"held"_s);

    console.clear();
    EXPECT_EQ(run(update({stubborn.ip, u"--json"_s, u"--dry-run"_s})), ExitStatus::AllWell);
    EXPECT_EQ(jsonDevice().value(u"result"_s).toString(), u"held"_s);
    EXPECT_EQ(jsonDevice().value(u"reasonCode"_s).toString(), u"not-taken-before"_s);
    EXPECT_FALSE(jsonDevice().value(u"heldSince"_s).toString().isEmpty());
    EXPECT_EQ(jsonOutput().value(u"counts"_s).toObject().value(u"held"_s).toInt(), 1);

    console.clear();
    EXPECT_EQ(run(update({stubborn.ip, u"--force"_s, u"--verify-wait"_s, u"0"_s, u"--json"_s})), ExitStatus::AllWell);
    EXPECT_EQ(jsonDevice().value(u"result"_s).toString(), u"updated"_s);
    EXPECT_GT(changing(simulator.commands(stubborn.ip)).size(), changesBefore);
}

// A module that wants a password names itself only after its login: it is
// looked up on the connection that would update it, before any change, and
// as a canary it makes room for the next device.
TEST_F(CliRolloutRulesTest, ALockedModuleIsHeldOnItsOwnConnection)
{
    SimulatedDevice locked = comingBack(206, RestartAfterUpdate{0, 600, Then::OldVersion});
    locked.password = u"Pw-206"_s;
    const SimulatedDevice healthy = comingBack(207, RestartAfterUpdate{0, 500, Then::NewVersion});
    start({locked, healthy}, 100);
    environmentPassword = locked.password;
    ASSERT_EQ(run(update({locked.ip, u"--verify-wait"_s, u"3"_s})), ExitStatus::SomeFailed) << console.stdOut().toStdString();
    ASSERT_EQ(latestOperation(locked.mac).value(u"verification"_s).toString(), u"not-taken"_s);
    const qsizetype changesBefore = changing(simulator.commands(locked.ip)).size();

    console.clear();
    EXPECT_EQ(run(update({locked.ip, healthy.ip, u"--canary"_s, u"1"_s, u"--verify-wait"_s, u"3"_s, u"--json"_s})),
              ExitStatus::AllWell)
        << console.stdOut().toStdString();
    EXPECT_EQ(jsonDevice(locked.ip).value(u"result"_s).toString(), u"held"_s);
    EXPECT_EQ(jsonDevice(locked.ip).value(u"macAddress"_s).toString(), locked.mac);
    EXPECT_EQ(jsonDevice(healthy.ip).value(u"verification"_s).toString(), u"confirmed"_s);
    EXPECT_FALSE(jsonOutput().value(u"rollout"_s).toObject().value(u"halted"_s).toBool());
    EXPECT_EQ(changing(simulator.commands(locked.ip)).size(), changesBefore);
    EXPECT_EQ(simulator.commands(locked.ip).last(), u"get mac"_s);
}

// A download answers only after its pauses: a module that restarts right at
// "ftp update" and comes back on the old firmware before that answer did not
// take the update, although it answered "UPDATE OK".
TEST_F(CliRolloutRulesTest, ADownloadIsWatchedFromItsCommand)
{
    SimulatedDevice module = comingBack(208, restartAtCommand(500, Then::OldVersion, false), false);
    module.ftpUpdateDelayMs = 800;
    start({module}, 100);
    EXPECT_EQ(run(update({module.ip, u"--verify-wait"_s, u"2"_s, u"--json"_s})), ExitStatus::SomeFailed);
    EXPECT_EQ(jsonDevice().value(u"result"_s).toString(), u"updated"_s);
    EXPECT_EQ(jsonDevice().value(u"path"_s).toString(), u"download"_s);
    EXPECT_EQ(jsonDevice().value(u"verification"_s).toString(), u"not-taken"_s);
}

// A restart that cuts the connection loses the download's answer: a module
// then heard on its new version was updated; one never heard again failed.
TEST_F(CliRolloutRulesTest, ALostDownloadAnswerIsDecidedByTheWatch)
{
    SimulatedDevice back = comingBack(209, restartAtCommand(300, Then::NewVersion, true), false);
    back.ftpUpdateDelayMs = 3000;
    SimulatedDevice gone = comingBack(210, restartAtCommand(300, Then::Never, true), false);
    gone.ftpUpdateDelayMs = 3000;
    start({back, gone}, 100);
    EXPECT_EQ(run(update({back.ip, gone.ip, u"--jobs"_s, u"2"_s, u"--verify-wait"_s, u"2"_s, u"--json"_s})),
              ExitStatus::SomeFailed);
    const QJsonObject updated = jsonDevice(back.ip);
    EXPECT_EQ(updated.value(u"result"_s).toString(), u"updated"_s);
    EXPECT_EQ(updated.value(u"verification"_s).toString(), u"confirmed"_s);
    EXPECT_EQ(updated.value(u"versionAfter"_s).toString(), u"4.41"_s);
    EXPECT_TRUE(updated.value(u"changed"_s).toBool());
    const QJsonObject failed = jsonDevice(gone.ip);
    EXPECT_EQ(failed.value(u"result"_s).toString(), u"failed"_s);
    EXPECT_EQ(failed.value(u"verification"_s).toString(), u"not-checked"_s);

    const QJsonObject recorded = latestOperation(back.mac);
    EXPECT_EQ(recorded.value(u"result"_s).toString(), u"updated"_s);
    EXPECT_EQ(recorded.value(u"verification"_s).toString(), u"confirmed"_s);
    EXPECT_EQ(latestOperation(gone.mac).value(u"result"_s).toString(), u"failed"_s);
}

// What a run could not see, a later one learns: an unwatched update is
// confirmed when a scan hears its module on the new version, and a silent
// module heard again on the old one did not take its update.
TEST_F(CliRolloutRulesTest, LaterScansDecideWhatTheWatchCouldNot)
{
    SimulatedDevice unwatched = comingBack(211, std::nullopt);
    const SimulatedDevice slow = comingBack(212, RestartAfterUpdate{0, 2500, Then::OldVersion});
    auto slowIsBack = std::make_shared<std::atomic<bool>>(false);
    simulator.setLogger([slowIsBack, back = slow.ip + u" is back"_s](const QString &line) {
        if (line.startsWith(back))
            *slowIsBack = true;
    });
    start({unwatched, slow}, 100);
    ASSERT_EQ(run(update({unwatched.ip, u"--verify-wait"_s, u"0"_s})), ExitStatus::AllWell);
    ASSERT_EQ(run(update({slow.ip, u"--verify-wait"_s, u"1"_s})), ExitStatus::SomeFailed);
    ASSERT_EQ(latestOperation(slow.mac).value(u"verification"_s).toString(), u"silent"_s);
    ASSERT_TRUE(eventually([&] { return slowIsBack->load(); }));

    console.clear();
    ASSERT_EQ(run({u"scan"_s, u"--listen"_s, u"1"_s}), ExitStatus::AllWell);
    const QJsonObject confirmed = latestOperation(unwatched.mac);
    EXPECT_EQ(confirmed.value(u"verification"_s).toString(), u"confirmed"_s);
    EXPECT_EQ(confirmed.value(u"versionAfter"_s).toString(), u"4.41"_s);
    EXPECT_EQ(confirmed.value(u"verifiedBy"_s).toString(), u"sighting"_s);
    EXPECT_FALSE(confirmed.value(u"verifiedAt"_s).toString().isEmpty());
    const QJsonObject notTaken = latestOperation(slow.mac);
    EXPECT_EQ(notTaken.value(u"verification"_s).toString(), u"not-taken"_s);
    EXPECT_EQ(notTaken.value(u"verifiedBy"_s).toString(), u"sighting"_s);

    console.clear();
    ASSERT_EQ(run({u"history"_s, unwatched.mac}), ExitStatus::AllWell);
    EXPECT_TRUE(console.stdOut().contains(u"confirmed later"_s)) << console.stdOut().toStdString();
    console.clear();
    ASSERT_EQ(run({u"devices"_s, u"--json"_s}), ExitStatus::AllWell);
    for (const QJsonValue &device : jsonOutput().value(u"devices"_s).toArray()) {
        const QJsonObject row = device.toObject();
        if (row.value(u"macAddress"_s).toString() == unwatched.mac) {
            EXPECT_EQ(row.value(u"version"_s).toString(), u"4.41"_s);
        } else if (row.value(u"macAddress"_s).toString() == slow.mac) {
            EXPECT_FALSE(row.value(u"heldSince"_s).toString().isEmpty());
        }
    }
}

// An update refused without a word to the module is on record as well.
TEST_F(CliRolloutRulesTest, ARefusalIsOnRecord)
{
    SimulatedDevice adHoc = cliModule(213);
    adHoc.ioValue = 0x0A00;
    start({adHoc}, 100);
    EXPECT_EQ(run(update({adHoc.ip})), ExitStatus::SomeFailed);
    const QJsonObject recorded = latestOperation(adHoc.mac);
    EXPECT_EQ(recorded.value(u"operation"_s).toString(), u"update"_s);
    EXPECT_EQ(recorded.value(u"result"_s).toString(), u"refused"_s);
    EXPECT_EQ(recorded.value(u"reasonCode"_s).toString(), u"ad-hoc"_s);
    EXPECT_FALSE(recorded.value(u"changed"_s).toBool());
}

} // namespace
