// SPDX-License-Identifier: MIT
#include "CliFixture.h"

#include "channel/TextId.h"
#include "cli/ExitStatus.h"
#include "support/GTestNames.h"

#include <QRegularExpression>
#include <QTemporaryFile>

#include <atomic>

namespace {
const QByteArray storedImage = "ls\r\nFL#  SIZ  FLAGS\r\n 12  101  3   wifly-GSX-400.img\r\n<4.00> ";

// The commands with which the module takes a change.
bool changesTheModule(const QString &command)
{
    return command.startsWith(u"set "_s) || command.startsWith(u"boot image"_s) || command == u"ftp update";
}

class CliUpdateTest : public CliFixture {
protected:
    // The summary line of one device.
    QString summaryLine(const QString &ip) const
    {
        const QStringList lines = console.stdOut().split(u'\n');
        for (const QString &line : lines) {
            if (line.startsWith(ip + u' '))
                return line;
        }
        return {};
    }
};

// --all over a mix: one stored boot image, one download, one whose download
// fails, one ad-hoc device, one on newer firmware. Each ends as the dialog's
// update would, all in one run, and the exit status says that not all went
// well. The device on newer firmware gets no connection at all. The summary
// says that the failed device was changed, as the JSON does.
TEST_F(CliUpdateTest, AllUpdatesAMixAndSummarises)
{
    SimulatedDevice boot = cliModule(51);
    boot.listing = storedImage;
    const SimulatedDevice download = cliModule(52);
    SimulatedDevice failing = cliModule(53);
    failing.ftpUpdateOk = false;
    SimulatedDevice adHoc = cliModule(54);
    adHoc.ioValue = 0x0A00;
    const SimulatedDevice upToDate = cliModule(55, u"4.41"_s);
    start({boot, download, failing, adHoc, upToDate}, 100);

    EXPECT_EQ(run({u"update"_s, u"--all"_s, u"--listen"_s, u"1.5"_s, u"--jobs"_s, u"5"_s}), ExitStatus::SomeFailed);
    EXPECT_TRUE(summaryLine(boot.ip).contains(
        QRegularExpression(u"updated +path boot-image; \\[249\\] Updating firmware has been succeeded\\."_s)))
        << console.stdOut().toStdString();
    EXPECT_TRUE(summaryLine(download.ip).contains(QRegularExpression(u"updated +path download; \\[249\\]"_s)))
        << console.stdOut().toStdString();
    EXPECT_TRUE(summaryLine(failing.ip).contains(QRegularExpression(u"failed +update-failed; changed; \\[247\\] Failed to firm up\\."_s)))
        << console.stdOut().toStdString();
    EXPECT_TRUE(summaryLine(adHoc.ip).contains(QRegularExpression(u"refused +ad-hoc; \\[251\\]"_s))) << console.stdOut().toStdString();
    EXPECT_TRUE(summaryLine(upToDate.ip).contains(QRegularExpression(u"up-to-date +\\[136\\]"_s))) << console.stdOut().toStdString();
    // Every numbered text once in full, as the message box would show it.
    EXPECT_EQ(console.stdOut().count(u"you need to reset settings to perform the following operation:"_s), 1);
    // Progress on standard error, a line per stage.
    EXPECT_TRUE(console.stdErr().contains(download.ip + u":  30% downloading, attempt 1 of 3"_s))
        << console.stdErr().toStdString();
    EXPECT_TRUE(console.stdErr().contains(boot.ip + u": 100% new firmware installed"_s));

    EXPECT_EQ(simulator.commands(adHoc.ip), (QStringList{u"$$$"_s, u"get mac"_s, u"show io"_s}));
    EXPECT_EQ(simulator.connections(upToDate.ip), 0);
    EXPECT_EQ(simulator.commands(failing.ip).count(u"ftp update"_s), 3);
    EXPECT_EQ(sleepLocks, 1);

    console.clear();
    EXPECT_EQ(run({u"update"_s, u"--all"_s, u"--listen"_s, u"1.5"_s, u"--jobs"_s, u"5"_s, u"--json"_s}),
              ExitStatus::SomeFailed);
    const struct {
        QString ip;
        QString result;
        QList<int> messages;
        bool changed;
    } expected[] = {{boot.ip, u"updated"_s, {TextId::UpdateSucceeded}, true},
                    {download.ip, u"updated"_s, {TextId::UpdateSucceeded}, true},
                    {failing.ip, u"failed"_s, {TextId::UpdateFailed}, true},
                    {adHoc.ip, u"refused"_s, {TextId::NoInternetAccess}, false},
                    {upToDate.ip, u"up-to-date"_s, {TextId::AlreadyLatest}, false}};
    for (const auto &device : expected) {
        const QJsonObject row = jsonDevice(device.ip);
        EXPECT_EQ(row.value(u"result"_s).toString(), device.result) << device.ip.toStdString();
        EXPECT_EQ(messageIds(row), device.messages) << device.ip.toStdString();
        EXPECT_EQ(row.value(u"changed"_s).toBool(), device.changed) << device.ip.toStdString();
    }
    const QJsonObject counts = jsonOutput().value(u"counts"_s).toObject();
    EXPECT_EQ(counts.value(u"updated"_s).toInt(), 2);
    EXPECT_EQ(counts.value(u"changed"_s).toInt(), 3);
    EXPECT_FALSE(jsonOutput().value(u"interrupted"_s).toBool());
}

// The summary says what is true of a device it leaves alone: only newer
// firmware is "the latest" (text 136); older firmware, and a version that
// cannot be read or is 2.38.3 written otherwise, get their own texts. The
// JSON keeps the dialog's 136 for each (CliResultCodesTest).
TEST_F(CliUpdateTest, SummaryTellsOlderFirmwareFromTheLatest)
{
    const SimulatedDevice newer = cliModule(61, u"4.41"_s);
    const SimulatedDevice older = cliModule(62, u"2.30.1"_s);
    const SimulatedDevice unreadable = cliModule(63, u"2.38.03"_s);
    start({newer, older, unreadable}, 100);

    EXPECT_EQ(run({u"update"_s, newer.ip, older.ip, unreadable.ip, u"--listen"_s, u"1.5"_s}), ExitStatus::AllWell);
    const struct {
        QString ip;
        QString says;
    } expected[] = {
        {newer.ip, u"up-to-date +\\[136\\] Selected TAMSEL is running with the latest firmware\\."_s},
        {older.ip, u"not-applicable +\\[\\d+\\] The firmware is older than 2\\.38\\.3: this program cannot update it\\."_s},
        {unreadable.ip, u"not-applicable +version-unknown; \\[\\d+\\] The firmware version is unknown or not "
                        u"written as 2\\.38\\.3: this program cannot update it\\."_s},
    };
    for (const auto &device : expected) {
        EXPECT_TRUE(summaryLine(device.ip).contains(QRegularExpression(device.says))) << console.stdOut().toStdString();
    }
    EXPECT_EQ(console.stdOut().count(u"running with the latest firmware"_s), 2) << console.stdOut().toStdString();
}

// A dry run goes through login, ping and listing as the update would and
// stops before the first change, on either path; nothing that changes a
// module reaches it, the password does (as in a real run), and the exit
// status is the real run's.
TEST_F(CliUpdateTest, DryRunSendsNothingThatChanges)
{
    SimulatedDevice boot = cliModule(56);
    boot.listing = storedImage;
    boot.password = u"dry-Pw-1"_s;
    const SimulatedDevice download = cliModule(57);
    start({boot, download}, 100);
    environmentPassword = boot.password;

    EXPECT_EQ(run({u"update"_s, boot.ip, download.ip, u"--dry-run"_s, u"--listen"_s, u"3"_s, u"--json"_s}),
              ExitStatus::AllWell);
    EXPECT_TRUE(jsonOutput().value(u"dryRun"_s).toBool());
    const struct {
        QString ip;
        QString path;
    } expected[] = {{boot.ip, u"boot-image"_s}, {download.ip, u"download"_s}};
    for (const auto &device : expected) {
        const QJsonObject row = jsonDevice(device.ip);
        EXPECT_EQ(row.value(u"result"_s).toString(), u"would-update");
        EXPECT_EQ(row.value(u"path"_s).toString(), device.path);
        EXPECT_FALSE(row.value(u"changed"_s).toBool());
        const QStringList commands = simulator.commands(device.ip);
        EXPECT_TRUE(commands.contains(u"ls"_s)) << commands.join(u", "_s).toStdString();
        EXPECT_TRUE(commands.contains(u"ping ping.example.invalid"_s));
        EXPECT_TRUE(std::none_of(commands.cbegin(), commands.cend(), changesTheModule))
            << commands.join(u", "_s).toStdString();
    }
    EXPECT_TRUE(simulator.receivedBytes(boot.ip).contains(boot.password.toUtf8() + "\r\n"));
    EXPECT_EQ(sleepLocks, 0);
}

// A stop request lets a device that already took "ftp update" finish and
// starts no further device; one that had not reached that point stops short.
TEST_F(CliUpdateTest, StopFinishesStartedDownloadsAndStartsNoMore)
{
    const SimulatedDevice first = cliModule(71);
    const SimulatedDevice second = cliModule(72);
    start({first, second}, 100);
    console.errHook = [&](const QString &text) {
        if (text.startsWith(first.ip) && text.contains(u"downloading"_s))
            stop = true;
    };

    EXPECT_EQ(run({u"update"_s, first.ip, second.ip, u"--listen"_s, u"3"_s, u"--json"_s}), ExitStatus::Interrupted);
    EXPECT_EQ(jsonDevice(first.ip).value(u"result"_s).toString(), u"updated");
    EXPECT_EQ(jsonDevice(second.ip).value(u"result"_s).toString(), u"not-done");
    EXPECT_EQ(jsonDevice(second.ip).value(u"reasonCode"_s).toString(), u"interrupted");
    EXPECT_TRUE(jsonOutput().value(u"interrupted"_s).toBool());
    EXPECT_FALSE(simulator.commands(second.ip).contains(u"ls"_s));
}

TEST_F(CliUpdateTest, StopBeforeTheUpdateCommandLeavesTheDeviceUntouched)
{
    const SimulatedDevice device = cliModule(73);
    start({device}, 100);
    console.errHook = [&](const QString &text) {
        if (text.contains(u"stored images listed"_s))
            stop = true;
    };

    EXPECT_EQ(run({u"update"_s, device.ip, u"--listen"_s, u"3"_s}), ExitStatus::Interrupted);
    EXPECT_TRUE(summaryLine(device.ip).contains(QRegularExpression(u"not-done +interrupted"_s)))
        << console.stdOut().toStdString();
    const QStringList commands = simulator.commands(device.ip);
    EXPECT_TRUE(commands.contains(u"ls"_s));
    EXPECT_TRUE(std::none_of(commands.cbegin(), commands.cend(), changesTheModule)) << commands.join(u", "_s).toStdString();
}

// A report that standard output did not take: status 5 in place of 0 or 1,
// and standard error says why; a usage error and a stop keep their status.
TEST_F(CliUpdateTest, LostReportTakesThePlaceOfSuccessAndFailure)
{
    const SimulatedDevice device = cliModule(76);
    start({device}, 100);
    console.outputFails = u"Broken pipe"_s;
    const struct {
        QStringList arguments;
        QString stopWhen; // a stop is requested once standard error shows this
        int status;
    } cases[] = {
        {{u"update"_s, device.ip, u"--listen"_s, u"3"_s}, {}, ExitStatus::OutputFailed},
        {{u"update"_s, u"127.0.9.77"_s, u"--listen"_s, u"0.3"_s}, {}, ExitStatus::OutputFailed},
        {{u"scan"_s, u"--jobs"_s, u"0"_s}, {}, ExitStatus::UsageOrSettings},
        {{u"update"_s, device.ip, u"--listen"_s, u"3"_s}, u"stored images listed"_s, ExitStatus::Interrupted},
    };
    for (const auto &row : cases) {
        console.clear();
        stop = false;
        console.errHook = [&](const QString &text) {
            if (!row.stopWhen.isEmpty() && text.contains(row.stopWhen))
                stop = true;
        };
        EXPECT_EQ(run(row.arguments), row.status) << row.arguments.join(u' ').toStdString();
        EXPECT_TRUE(console.stdErr().endsWith(
            u"tamsel-firmup-cli: the report could not be written to standard output: Broken pipe\n"_s))
            << console.stdErr().toStdString();
    }
}

// --timeout: once it has passed no device is started, and one stops before
// its first change; a device that already took "ftp update" finishes. The
// run's clock is moved on at the moment named, so nothing here races the time.
struct DeadlineCase {
    std::string name;
    QString passesAt;           // progress of the first device at which the deadline passes
    QString firstResult;
    bool firstChanged;
};

class CliDeadlineTest : public CliUpdateTest, public testing::WithParamInterface<DeadlineCase> {};

TEST_P(CliDeadlineTest, NoDeviceStartsAfterIt)
{
    const SimulatedDevice first = cliModule(74);
    const SimulatedDevice second = cliModule(75);
    start({first, second}, 100);
    console.errHook = [&](const QString &text) {
        if (text.startsWith(first.ip) && text.contains(GetParam().passesAt))
            clockAhead = std::chrono::hours(1);
    };

    EXPECT_EQ(run({u"update"_s, first.ip, second.ip, u"--listen"_s, u"3"_s, u"--timeout"_s, u"600"_s, u"--json"_s}),
              ExitStatus::SomeFailed);
    const QJsonObject firstRow = jsonDevice(first.ip);
    EXPECT_EQ(firstRow.value(u"result"_s).toString(), GetParam().firstResult);
    EXPECT_EQ(firstRow.value(u"changed"_s).toBool(), GetParam().firstChanged);
    EXPECT_EQ(jsonDevice(second.ip).value(u"result"_s).toString(), u"not-done");
    EXPECT_EQ(jsonDevice(second.ip).value(u"reasonCode"_s).toString(), u"deadline");
    EXPECT_TRUE(jsonOutput().value(u"deadlineReached"_s).toBool());
    EXPECT_FALSE(simulator.commands(second.ip).contains(u"ls"_s));
}

INSTANTIATE_TEST_SUITE_P(Moments, CliDeadlineTest,
                         testing::Values(DeadlineCase{"before_the_first_change", u"stored images listed"_s,
                                                      u"not-done"_s, false},
                                         DeadlineCase{"after_the_update_command", u"downloading"_s,
                                                      u"updated"_s, true}),
                         caseName<DeadlineCase>);

// A signal that ends a --json run at once right after the settings were
// refused adds no second document: the refusal is the run's one document.
TEST_F(CliUpdateTest, SignalAfterTheSettingsRefusalAddsNoSecondDocument)
{
    start({});
    settings.reachabilityHost.clear();
    std::mutex saying;
    std::function<QByteArray()> finalDocument;
    setFinalDocument = [&](std::function<QByteArray()> words) {
        const std::lock_guard lock(saying);
        finalDocument = std::move(words);
    };
    // As the signal thread would say them, right after the refusal's document.
    bool signalled = false;
    console.outHook = [&](const QString &) {
        if (std::exchange(signalled, true))
            return;
        std::function<QByteArray()> words;
        {
            const std::lock_guard lock(saying);
            words = finalDocument;
        }
        if (words)
            console.out(QString::fromUtf8(words()));
    };

    EXPECT_EQ(run({u"update"_s, u"--all"_s, u"--json"_s}), ExitStatus::UsageOrSettings);
    EXPECT_TRUE(signalled);
    EXPECT_EQ(jsonOutput().value(u"error"_s).toObject().value(u"code"_s).toString(), u"settings");
}

// The device password from each of its sources reaches the locked modules and
// appears nowhere in what the program prints. Two devices share one prompt.
struct PasswordCase {
    std::string name;
    enum Source { File, Environment, Prompt } source;
};

class CliPasswordTest : public CliUpdateTest, public testing::WithParamInterface<PasswordCase> {};

TEST_P(CliPasswordTest, ReachesTheDevicesAndIsNeverPrinted)
{
    const QString password = u"pw-Zq81-never-shown"_s;
    QList<SimulatedDevice> devices{cliModule(81), cliModule(82)};
    for (SimulatedDevice &device : devices) {
        device.password = password;
        device.listing = storedImage;
    }
    start(devices, 100);

    QStringList arguments{u"update"_s, devices[0].ip, devices[1].ip, u"--listen"_s, u"3"_s, u"--jobs"_s, u"2"_s};
    QTemporaryFile file;
    std::atomic<int> prompts{0};
    switch (GetParam().source) {
    case PasswordCase::File:
        ASSERT_TRUE(file.open());
        file.write(password.toUtf8() + "\n");
        file.flush();
        arguments << u"--password-file"_s << file.fileName();
        break;
    case PasswordCase::Environment:
        environmentPassword = password;
        break;
    case PasswordCase::Prompt:
        terminalPrompt = [&]() -> std::optional<QString> {
            ++prompts;
            return password;
        };
        break;
    }

    EXPECT_EQ(run(arguments), ExitStatus::AllWell) << console.stdOut().toStdString();
    for (const SimulatedDevice &device : devices) {
        EXPECT_TRUE(summaryLine(device.ip).contains(QRegularExpression(u"updated"_s))) << console.stdOut().toStdString();
        EXPECT_TRUE(simulator.receivedBytes(device.ip).contains(password.toUtf8() + "\r\n"));
    }
    EXPECT_EQ(prompts, GetParam().source == PasswordCase::Prompt ? 1 : 0);
    EXPECT_FALSE(console.stdOut().contains(password));
    EXPECT_FALSE(console.stdErr().contains(password));
}

INSTANTIATE_TEST_SUITE_P(Sources, CliPasswordTest,
                         testing::Values(PasswordCase{"file", PasswordCase::File},
                                         PasswordCase{"environment", PasswordCase::Environment},
                                         PasswordCase{"prompt", PasswordCase::Prompt}),
                         caseName<PasswordCase>);

// Nobody is asked with --json or --no-input: a locked device then ends
// without a single line sent to it.
TEST_F(CliUpdateTest, NeverPromptsForAScript)
{
    SimulatedDevice device = cliModule(83);
    device.password = u"not-asked"_s;
    start({device}, 100);
    std::atomic<int> prompts{0};
    terminalPrompt = [&]() -> std::optional<QString> {
        ++prompts;
        return u"typed"_s;
    };

    for (const QString &option : {u"--json"_s, u"--no-input"_s}) {
        console.clear();
        EXPECT_EQ(run({u"update"_s, device.ip, u"--listen"_s, u"3"_s, option}), ExitStatus::SomeFailed);
        EXPECT_TRUE(console.stdOut().contains(u"password-required"_s)) << console.stdOut().toStdString();
    }
    EXPECT_EQ(prompts, 0);
    EXPECT_TRUE(simulator.receivedBytes(device.ip).isEmpty()) << simulator.receivedBytes(device.ip).toStdString();
}

// An update of every device that hears none has done nothing it was asked
// for: --expect-min is 1 for update --all unless given, 0 elsewhere.
TEST_F(CliUpdateTest, AllThatHearsNothingIsNoSuccess)
{
    start({});
    const struct {
        QStringList arguments;
        int status;
    } cases[] = {
        {{u"update"_s, u"--all"_s}, ExitStatus::SomeFailed},
        {{u"update"_s, u"--all"_s, u"--dry-run"_s}, ExitStatus::SomeFailed},
        {{u"update"_s, u"--all"_s, u"--expect-min"_s, u"0"_s}, ExitStatus::AllWell},
        {{u"scan"_s}, ExitStatus::AllWell},
    };
    for (const auto &row : cases) {
        console.clear();
        EXPECT_EQ(run(row.arguments + QStringList{u"--listen"_s, u"0.2"_s}), row.status)
            << row.arguments.join(u' ').toStdString();
        EXPECT_TRUE(console.stdErr().contains(u"no device was heard"_s)) << console.stdErr().toStdString();
    }
}

TEST_F(CliUpdateTest, IncompleteSettingsOrUnreadablePasswordFileEndWithTwo)
{
    start({});
    settings.reachabilityHost.clear();
    EXPECT_EQ(run({u"update"_s, u"--all"_s}), ExitStatus::UsageOrSettings);
    EXPECT_TRUE(console.stdErr().contains(u"ReachabilityHost"_s)) << console.stdErr().toStdString();

    console.clear();
    EXPECT_EQ(run({u"update"_s, u"--all"_s, u"--json"_s}), ExitStatus::UsageOrSettings);
    EXPECT_EQ(jsonOutput().value(u"error"_s).toObject().value(u"code"_s).toString(), u"settings");

    console.clear();
    EXPECT_EQ(run({u"led"_s, u"127.0.9.90"_s, u"--password-file"_s, u"/nonexistent/password"_s, u"--json"_s}),
              ExitStatus::UsageOrSettings);
    EXPECT_EQ(jsonOutput().value(u"error"_s).toObject().value(u"code"_s).toString(), u"password-file");
    EXPECT_EQ(simulator.connections(u"127.0.9.90"_s), 0);
}
} // namespace
