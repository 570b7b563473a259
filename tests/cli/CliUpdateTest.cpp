// SPDX-License-Identifier: MIT
#include "CliFixture.h"

#include "channel/TextId.h"
#include "cli/ExitStatus.h"
#include "support/GTestNames.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <atomic>

namespace {
const QByteArray storedImage = "ls\r\nFL#  SIZ  FLAGS\r\n 12  101  3   wifly-GSX-400.img\r\n<4.00> ";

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

    QHash<QString, QJsonObject> jsonByAddress() const
    {
        QHash<QString, QJsonObject> rows;
        const QJsonArray devices = jsonOutput().value(u"devices"_s).toArray();
        for (const QJsonValue &device : devices)
            rows.insert(device.toObject().value(u"ipAddress"_s).toString(), device.toObject());
        return rows;
    }

    static QList<int> messageNumbers(const QJsonObject &device)
    {
        QList<int> numbers;
        const QJsonArray messages = device.value(u"messages"_s).toArray();
        for (const QJsonValue &message : messages)
            numbers.append(message.toObject().value(u"number"_s).toInt());
        return numbers;
    }
};

// --all over a mix: one stored boot image, one download, one whose download
// fails, one ad-hoc device, one on newer firmware. Each ends as the dialog's
// update would, all in one run, and the exit status says that not all went well.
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
    EXPECT_TRUE(summaryLine(boot.ip).contains(QRegularExpression(u"updated +\\[249\\] Updating firmware has been succeeded\\."_s)))
        << console.stdOut().toStdString();
    EXPECT_TRUE(summaryLine(download.ip).contains(QRegularExpression(u"updated +\\[249\\]"_s))) << console.stdOut().toStdString();
    EXPECT_TRUE(summaryLine(failing.ip).contains(QRegularExpression(u"failed +\\[247\\] Failed to firm up\\."_s))) << console.stdOut().toStdString();
    EXPECT_TRUE(summaryLine(adHoc.ip).contains(QRegularExpression(u"refused +\\[251\\]"_s))) << console.stdOut().toStdString();
    EXPECT_TRUE(summaryLine(upToDate.ip).contains(QRegularExpression(u"already up to date +\\[136\\]"_s))) << console.stdOut().toStdString();
    // Every numbered text once in full, as the message box would show it.
    EXPECT_EQ(console.stdOut().count(u"you need to reset settings to perform the following operation:"_s), 1);
    // Progress on standard error, a line per stage.
    EXPECT_TRUE(console.stdErr().contains(download.ip + u":  30% downloading, attempt 1 of 3"_s))
        << console.stdErr().toStdString();
    EXPECT_TRUE(console.stdErr().contains(boot.ip + u": 100% new firmware installed"_s));

    const QStringList queryOnly{u"$$$"_s, u"get mac"_s, u"show io"_s};
    EXPECT_EQ(simulator.commands(adHoc.ip), queryOnly);
    EXPECT_EQ(simulator.commands(upToDate.ip), queryOnly + QStringList{u"get wlan"_s});
    EXPECT_EQ(simulator.commands(failing.ip).count(u"ftp update"_s), 3);

    console.clear();
    EXPECT_EQ(run({u"update"_s, u"--all"_s, u"--listen"_s, u"1.5"_s, u"--jobs"_s, u"5"_s, u"--json"_s}),
              ExitStatus::SomeFailed);
    const QHash<QString, QJsonObject> rows = jsonByAddress();
    ASSERT_EQ(rows.size(), 5) << console.stdOut().toStdString();
    const struct {
        QString ip;
        QString result;
        QList<int> messages;
    } expected[] = {{boot.ip, u"updated"_s, {TextId::UpdateSucceeded}},
                    {download.ip, u"updated"_s, {TextId::UpdateSucceeded}},
                    {failing.ip, u"failed"_s, {TextId::UpdateFailed}},
                    {adHoc.ip, u"refused"_s, {TextId::NoInternetAccess}},
                    {upToDate.ip, u"up-to-date"_s, {TextId::AlreadyLatest}}};
    for (const auto &device : expected) {
        EXPECT_EQ(rows.value(device.ip).value(u"result"_s).toString(), device.result) << device.ip.toStdString();
        EXPECT_EQ(messageNumbers(rows.value(device.ip)), device.messages) << device.ip.toStdString();
    }
    EXPECT_FALSE(jsonOutput().value(u"interrupted"_s).toBool());
}

// The version gate needs the announced version: a named device that is not
// heard is refused and never contacted; one that is heard goes ahead.
TEST_F(CliUpdateTest, NamedDeviceNotHeardIsRefused)
{
    SimulatedDevice unheard = cliModule(61);
    SimulatedDevice heard = cliModule(62);
    heard.listing = storedImage;
    start({unheard, heard});

    EXPECT_EQ(runWhileAnnouncing({u"update"_s, unheard.ip, heard.ip, u"--listen"_s, u"1"_s}, {heard}),
              ExitStatus::SomeFailed);
    EXPECT_TRUE(summaryLine(unheard.ip).contains(QRegularExpression(u"refused +version unknown"_s))) << console.stdOut().toStdString();
    EXPECT_TRUE(summaryLine(heard.ip).contains(QRegularExpression(u"updated"_s))) << console.stdOut().toStdString();
    EXPECT_EQ(simulator.connections(unheard.ip), 0);

    console.clear();
    EXPECT_EQ(runWhileAnnouncing({u"update"_s, heard.ip, u"--listen"_s, u"5"_s}, {heard}), ExitStatus::AllWell);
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
    const QHash<QString, QJsonObject> rows = jsonByAddress();
    EXPECT_EQ(rows.value(first.ip).value(u"result"_s).toString(), u"updated");
    EXPECT_EQ(rows.value(second.ip).value(u"result"_s).toString(), u"not-done");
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
    EXPECT_TRUE(summaryLine(device.ip).contains(QRegularExpression(u"not done +interrupted before the update command was sent"_s)))
        << console.stdOut().toStdString();
    const QStringList commands = simulator.commands(device.ip);
    EXPECT_TRUE(commands.contains(u"ls"_s));
    EXPECT_FALSE(commands.contains(u"ftp update"_s));
    EXPECT_FALSE(commands.contains(u"set dns backup ftp.example.invalid"_s));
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

TEST_F(CliUpdateTest, IncompleteSettingsOrUnreadablePasswordFileEndWithTwo)
{
    start({});
    settings.reachabilityHost.clear();
    EXPECT_EQ(run({u"update"_s, u"--all"_s}), ExitStatus::UsageOrSettings);
    EXPECT_TRUE(console.stdErr().contains(u"ReachabilityHost"_s)) << console.stdErr().toStdString();

    EXPECT_EQ(run({u"led"_s, u"127.0.9.90"_s, u"--password-file"_s, u"/nonexistent/password"_s}),
              ExitStatus::UsageOrSettings);
    EXPECT_EQ(simulator.connections(u"127.0.9.90"_s), 0);
}
} // namespace
