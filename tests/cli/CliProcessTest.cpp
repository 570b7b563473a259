// SPDX-License-Identifier: MIT
// The real tamsel-firmup-cli as a separate process, with the real protocol
// timing and ports: what a script sees of it.

#include "DeviceSimulator.h"
#include "LoopbackSender.h"
#include "cli/ExitStatus.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {
constexpr quint16 announcementPort = 55555;

struct Finished {
    int status = -1;
    QString out;
    QString err;
};

class CliProcessTest : public testing::Test {
protected:
    CliProcessTest()
    {
        environment.insert(u"XDG_CONFIG_HOME"_s, config.path());
        environment.insert(u"XDG_CONFIG_DIRS"_s, config.path() + u"/none"_s);
        environment.insert(u"LANGUAGE"_s, u"en"_s);
        environment.remove(u"TAMSEL_DEVICE_PASSWORD"_s);
    }

    void start(const QStringList &arguments)
    {
        process.setProcessEnvironment(environment);
        process.setStandardInputFile(QProcess::nullDevice());
        process.start(QStringLiteral(TAMSEL_FIRMUP_CLI), arguments);
        ASSERT_TRUE(process.waitForStarted());
    }

    Finished finish(int milliseconds = 120000)
    {
        EXPECT_TRUE(process.waitForFinished(milliseconds));
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
    }

    Finished run(const QStringList &arguments)
    {
        start(arguments);
        return finish();
    }

    QTemporaryDir config;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QProcess process;
};

TEST_F(CliProcessTest, HelpVersionAndUsageErrors)
{
    Finished help = run({u"--help"_s});
    EXPECT_EQ(help.status, ExitStatus::AllWell);
    EXPECT_TRUE(help.out.startsWith(u"Usage: tamsel-firmup-cli scan"_s)) << help.out.toStdString();

    Finished version = run({u"--version"_s});
    EXPECT_EQ(version.status, ExitStatus::AllWell);
    EXPECT_EQ(version.out, u"tamsel-firmup-cli " TAMSEL_VERSION "\n"_s);

    // The listener and the deadline count whole milliseconds: less is no time at all.
    for (const QStringList &wrong : {QStringList{}, QStringList{u"update"_s}, QStringList{u"led"_s, u"not-an-ip"_s},
                                     QStringList{u"scan"_s, u"--password"_s, u"x"_s},
                                     QStringList{u"scan"_s, u"--jobs"_s, u"0"_s},
                                     QStringList{u"scan"_s, u"--listen"_s, u"0.0004"_s},
                                     QStringList{u"update"_s, u"--all"_s, u"--timeout"_s, u"0.0001"_s},
                                     QStringList{u"scan"_s, u"--dry-run"_s}}) {
        const Finished usage = run(wrong);
        EXPECT_EQ(usage.status, ExitStatus::UsageOrSettings) << wrong.join(u' ').toStdString();
        EXPECT_TRUE(usage.out.isEmpty());
        EXPECT_TRUE(usage.err.contains(u"--help"_s)) << usage.err.toStdString();

        // With --json the same error is a document on standard output too.
        const Finished json = run(wrong + QStringList{u"--json"_s});
        EXPECT_EQ(json.status, ExitStatus::UsageOrSettings);
        const QJsonObject error = QJsonDocument::fromJson(json.out.toUtf8()).object().value(u"error"_s).toObject();
        EXPECT_EQ(error.value(u"code"_s).toString(), u"usage") << json.out.toStdString();
        EXPECT_TRUE(json.err.contains(error.value(u"message"_s).toString())) << json.err.toStdString();
    }
}

TEST_F(CliProcessTest, AnnouncementPortInUse)
{
    // Held here, or by whatever holds it already: in use either way.
    const int holder = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(announcementPort);
    ::bind(holder, reinterpret_cast<const sockaddr *>(&local), sizeof local);

    const Finished finished = run({u"scan"_s, u"--listen"_s, u"1"_s});
    ::close(holder);
    EXPECT_EQ(finished.status, ExitStatus::PortInUse);
    EXPECT_TRUE(finished.err.contains(u"e.g. the TAMSEL Firmup Utility dialog, listening?"_s)) << finished.err.toStdString();
}

// A signal while the program listens ends it at once; with --json it still
// prints its one document, which says so and lists no devices.
TEST_F(CliProcessTest, SignalWhileListeningEndsAtOnce)
{
    QDir(config.path()).mkpath(u"Ondrel"_s);
    QFile settings(config.filePath(u"Ondrel/tamsel-firmup.conf"_s));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write("ReachabilityHost=ping.example.invalid\n");
    settings.close();

    const struct {
        QStringList arguments;
        int signal;
        int status;
    } cases[] = {
        {{u"scan"_s, u"--listen"_s, u"600"_s}, SIGINT, ExitStatus::Interrupted},
        {{u"scan"_s, u"--listen"_s, u"600"_s, u"--json"_s}, SIGINT, ExitStatus::Interrupted},
        {{u"update"_s, u"--all"_s, u"--dry-run"_s, u"--listen"_s, u"600"_s, u"--json"_s}, SIGTERM,
         ExitStatus::Terminated},
    };
    for (const auto &signalled : cases) {
        const std::string what = signalled.arguments.join(u' ').toStdString();
        start(signalled.arguments);
        ASSERT_TRUE(waitUntilUdpPortBound(announcementPort, std::chrono::seconds(20))) << what;
        ::kill(static_cast<pid_t>(process.processId()), signalled.signal);
        const Finished finished = finish(20000);
        EXPECT_EQ(finished.status, signalled.status) << what;
        if (!signalled.arguments.contains(u"--json"_s)) {
            EXPECT_TRUE(finished.out.isEmpty()) << what;
            continue;
        }
        QJsonParseError error;
        const QJsonObject report = QJsonDocument::fromJson(finished.out.toUtf8(), &error).object();
        EXPECT_EQ(error.error, QJsonParseError::NoError) << what << ": " << finished.out.toStdString();
        EXPECT_EQ(report.value(u"schemaVersion"_s).toInt(), 1) << what;
        EXPECT_EQ(report.value(u"command"_s).toString(), signalled.arguments.first()) << what;
        EXPECT_EQ(report.value(u"dryRun"_s).toBool(), signalled.arguments.contains(u"--dry-run"_s)) << what;
        EXPECT_TRUE(report.value(u"interrupted"_s).toBool()) << what;
        EXPECT_TRUE(report.value(u"devices"_s).toArray().isEmpty()) << what;
    }
}

// The password travels in the environment only; the update goes through and
// the password shows nowhere in what the program prints.
TEST_F(CliProcessTest, PasswordFromTheEnvironmentIsNeverPrinted)
{
    const QString password = u"env-Pw-77-never-shown"_s;
    QDir(config.path()).mkpath(u"Ondrel"_s);
    QFile settings(config.filePath(u"Ondrel/tamsel-firmup.conf"_s));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write("FirmwareServerHost=ftp.example.invalid\nFirmwareServerPassword=test-ftp-pass\n"
                   "ReachabilityHost=ping.example.invalid\n");
    settings.close();

    SimulatedDevice device;
    device.ip = u"127.0.9.100"_s;
    device.password = password;
    device.announceIntervalMs = 200;
    device.listing = "ls\r\n 12  101  3   wifly-GSX-400.img\r\n<4.00> ";
    DeviceSimulator simulator;
    QString error;
    ASSERT_TRUE(simulator.start({device}, 2000, announcementPort, &error)) << error.toStdString();

    environment.insert(u"TAMSEL_DEVICE_PASSWORD"_s, password);
    const Finished finished = run({u"update"_s, device.ip, u"--listen"_s, u"10"_s});
    simulator.stop();
    EXPECT_EQ(finished.status, ExitStatus::AllWell) << finished.out.toStdString() << finished.err.toStdString();
    EXPECT_TRUE(finished.out.contains(u"updated"_s));
    EXPECT_TRUE(simulator.receivedBytes(device.ip).contains(password.toUtf8() + "\r\n"));
    EXPECT_FALSE(finished.out.contains(password));
    EXPECT_FALSE(finished.err.contains(password));
}
// The password in the environment is taken out of it before anything else
// runs: the process's environment no longer shows it (/proc/PID/environ, ps
// e), and no child inherits it, such as the ping that makes the neighbour
// table learn a password-locked device's MAC address.
TEST_F(CliProcessTest, PasswordLeavesTheEnvironmentOnceRead)
{
    const QByteArray password = "env-Pw-58-taken-away";
    QTemporaryDir bin;
    QFile ping(bin.filePath(u"ping"_s));
    ASSERT_TRUE(ping.open(QIODevice::WriteOnly));
    ping.write("#!/bin/sh\nenv > '" + bin.filePath(u"ping-environment"_s).toUtf8() + "'\n");
    ping.close();
    ping.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);

    SimulatedDevice locked;
    locked.ip = u"127.0.9.106"_s;
    locked.password = QString::fromLatin1(password);
    locked.announceIntervalMs = 200;
    DeviceSimulator simulator;
    QString error;
    ASSERT_TRUE(simulator.start({locked}, 2000, announcementPort, &error)) << error.toStdString();

    environment.insert(u"TAMSEL_DEVICE_PASSWORD"_s, QString::fromLatin1(password));
    environment.insert(u"PATH"_s, bin.path() + u':' + environment.value(u"PATH"_s));
    start({u"scan"_s, u"--listen"_s, u"2"_s});
    ASSERT_TRUE(waitUntilUdpPortBound(announcementPort, std::chrono::seconds(20)));
    QFile environ(u"/proc/%1/environ"_s.arg(process.processId()));
    ASSERT_TRUE(environ.open(QIODevice::ReadOnly));
    const QByteArray own = environ.readAll();
    EXPECT_TRUE(own.contains("PATH=")) << own.toStdString();
    EXPECT_FALSE(own.contains(password));
    const Finished finished = finish();
    simulator.stop();
    EXPECT_EQ(finished.status, ExitStatus::AllWell) << finished.err.toStdString();

    QFile inherited(bin.filePath(u"ping-environment"_s));
    ASSERT_TRUE(inherited.open(QIODevice::ReadOnly)) << "the ping did not run";
    const QByteArray childs = inherited.readAll();
    EXPECT_TRUE(childs.contains("PATH=")) << childs.toStdString();
    EXPECT_FALSE(childs.contains("TAMSEL_DEVICE_PASSWORD")) << childs.toStdString();
}

// Without a controlling terminal (a service, cron) nobody is asked: the
// device that wants a password fails without a line sent to it.
TEST_F(CliProcessTest, NoPromptWithoutAControllingTerminal)
{
    SimulatedDevice locked;
    locked.ip = u"127.0.9.107"_s;
    locked.password = u"not-asked"_s;
    locked.announceIntervalMs = 200;
    DeviceSimulator simulator;
    QString error;
    ASSERT_TRUE(simulator.start({locked}, 2000, announcementPort, &error)) << error.toStdString();

    process.setChildProcessModifier([] { ::setsid(); });
    const Finished finished = run({u"led"_s, locked.ip});
    simulator.stop();
    EXPECT_EQ(finished.status, ExitStatus::SomeFailed) << finished.err.toStdString();
    EXPECT_TRUE(finished.out.contains(u"password-required"_s)) << finished.out.toStdString();
    EXPECT_FALSE(finished.err.contains(u"password"_s)) << finished.err.toStdString();
    EXPECT_TRUE(simulator.receivedBytes(locked.ip).isEmpty());
}

// Output that cannot be written: the run goes on with every device as if it
// could, and ends with status 5 unless a worse one (2 to 4, a signal's)
// says more; standard error tells why when it can. A closed pipe does not
// end the program (SIGPIPE) before it has updated anything.
TEST_F(CliProcessTest, OutputThatCannotBeWrittenEndsWithFive)
{
    QDir(config.path()).mkpath(u"Ondrel"_s);
    QFile settings(config.filePath(u"Ondrel/tamsel-firmup.conf"_s));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write("FirmwareServerHost=ftp.example.invalid\nFirmwareServerPassword=test-ftp-pass\n"
                   "ReachabilityHost=ping.example.invalid\n");
    settings.close();
    QList<SimulatedDevice> devices;
    for (const int host : {104, 105}) {
        SimulatedDevice device;
        device.ip = u"127.0.9.%1"_s.arg(host);
        device.announceIntervalMs = 200;
        device.listing = "ls\r\n 12  101  3   wifly-GSX-400.img\r\n<4.00> ";
        devices.append(device);
    }
    DeviceSimulator simulator;
    QString error;
    ASSERT_TRUE(simulator.start(devices, 2000, announcementPort, &error)) << error.toStdString();

    enum class Output { Full, ClosedPipe };
    const struct {
        QStringList arguments;
        Output output;
        int status;
    } cases[] = {
        {{u"--version"_s}, Output::Full, ExitStatus::OutputFailed},
        {{u"scan"_s, u"--listen"_s, u"1"_s, u"--json"_s}, Output::Full, ExitStatus::OutputFailed},
        {{u"scan"_s, u"--jobs"_s, u"0"_s, u"--json"_s}, Output::Full, ExitStatus::UsageOrSettings},
        // Standard error too: the first line the program writes meets the closed pipe.
        {{u"update"_s, devices[0].ip, devices[1].ip, u"--jobs"_s, u"2"_s, u"--listen"_s, u"10"_s}, Output::ClosedPipe,
         ExitStatus::OutputFailed},
    };
    for (const auto &row : cases) {
        const std::string what = row.arguments.join(u' ').toStdString();
        int closedPipe[2] = {-1, -1};
        if (row.output == Output::Full) {
            process.setStandardOutputFile(u"/dev/full"_s);
            process.setChildProcessModifier({});
        } else {
            ASSERT_EQ(::pipe2(closedPipe, O_CLOEXEC), 0);
            ::close(closedPipe[0]);
            process.setStandardOutputFile({});
            process.setChildProcessModifier([end = closedPipe[1]] {
                ::dup2(end, STDOUT_FILENO);
                ::dup2(end, STDERR_FILENO);
            });
        }
        const Finished finished = run(row.arguments);
        if (closedPipe[1] >= 0)
            ::close(closedPipe[1]);
        EXPECT_EQ(finished.status, row.status) << what << ": " << finished.err.toStdString();
        if (row.output == Output::Full && row.status == ExitStatus::OutputFailed) {
            EXPECT_TRUE(finished.err.contains(u"the report could not be written to standard output: No space left on device"_s))
                << what << ": " << finished.err.toStdString();
        }
    }
    simulator.stop();
    for (const SimulatedDevice &device : devices)
        EXPECT_TRUE(simulator.commands(device.ip).contains(u"boot image 12"_s))
            << simulator.commands(device.ip).join(u", "_s).toStdString();
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
