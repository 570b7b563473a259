// SPDX-License-Identifier: MIT
// The real tamsel-firmup-cli as a separate process, with the real protocol
// timing and ports: what a script sees of it.

#include "DeviceSimulator.h"
#include "LoopbackSender.h"
#include "cli/ExitStatus.h"
#include "cli/ReportJson.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QSqlDatabase>
#include <QSet>
#include <QHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <mutex>
#include <future>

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
        environment.insert(u"XDG_STATE_HOME"_s, config.path() + u"/state"_s); // the ledger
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

    // The firmware server settings of the user the program runs as.
    void writeSettings(const QByteArray &content)
    {
        QDir(config.path()).mkpath(u"Ondrel"_s);
        QFile settings(config.filePath(u"Ondrel/tamsel-firmup.conf"_s));
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write(content);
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
// prints its one document, which says so, lists no devices, and tells when
// the run began and what the ledger had to say by then (a damaged ledger set
// aside before a real update listens).
TEST_F(CliProcessTest, SignalWhileListeningEndsAtOnce)
{
    writeSettings("ReachabilityHost=ping.example.invalid\n");
    const QString damagedLedger = config.filePath(u"damaged.sqlite"_s);
    const QStringList onTheDamagedLedger{u"--ledger"_s, damagedLedger};

    const struct {
        QStringList arguments;
        int signal;
        int status;
        QString ledgerCode; // empty: null
    } cases[] = {
        {{u"scan"_s, u"--listen"_s, u"600"_s}, SIGINT, ExitStatus::Interrupted, {}},
        {{u"scan"_s, u"--listen"_s, u"600"_s, u"--json"_s}, SIGINT, ExitStatus::Interrupted, {}},
        {{u"update"_s, u"--all"_s, u"--dry-run"_s, u"--listen"_s, u"600"_s, u"--json"_s}, SIGTERM,
         ExitStatus::Terminated, {}},
        {QStringList{u"update"_s, u"--all"_s, u"--listen"_s, u"600"_s, u"--json"_s} + onTheDamagedLedger, SIGTERM,
         ExitStatus::Terminated, u"moved-aside"_s},
    };
    for (const auto &signalled : cases) {
        const std::string what = signalled.arguments.join(u' ').toStdString();
        if (signalled.arguments.contains(damagedLedger)) {
            QFile damaged(damagedLedger);
            ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
            damaged.write("this is no database, only text that stands where one should be\n");
        }
        const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1); // the document counts whole seconds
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
        EXPECT_EQ(report.value(u"schemaVersion"_s).toInt(), ReportJson::schemaVersion) << what;
        EXPECT_EQ(report.value(u"command"_s).toString(), signalled.arguments.first()) << what;
        EXPECT_EQ(report.value(u"dryRun"_s).toBool(), signalled.arguments.contains(u"--dry-run"_s)) << what;
        EXPECT_TRUE(report.value(u"interrupted"_s).toBool()) << what;
        EXPECT_TRUE(report.value(u"devices"_s).toArray().isEmpty()) << what;
        // It was listening: the run had begun.
        const QDateTime started = QDateTime::fromString(report.value(u"started"_s).toString(), Qt::ISODate);
        EXPECT_TRUE(started.isValid()) << what << ": " << finished.out.toStdString();
        EXPECT_LE(before, started) << what;
        EXPECT_LE(started, QDateTime::currentDateTimeUtc()) << what;
        const QJsonValue ledger = report.value(u"ledger"_s);
        if (signalled.ledgerCode.isEmpty())
            EXPECT_TRUE(ledger.isNull()) << what << ": " << finished.out.toStdString();
        else
            EXPECT_EQ(ledger.toObject().value(u"code"_s).toString(), signalled.ledgerCode) << what;
    }
}

// The password travels in the environment only; the update goes through and
// the password shows nowhere in what the program prints.
TEST_F(CliProcessTest, PasswordFromTheEnvironmentIsNeverPrinted)
{
    const QString password = u"env-Pw-77-never-shown"_s;
    writeSettings("FirmwareServerHost=ftp.example.invalid\nFirmwareServerPassword=test-ftp-pass\n"
                  "ReachabilityHost=ping.example.invalid\n");

    SimulatedDevice device;
    device.ip = u"127.0.9.100"_s;
    device.password = password;
    device.announceIntervalMs = 200;
    device.listing = "ls\r\n 12  101  3   wifly-GSX-400.img\r\n<4.00> ";
    DeviceSimulator simulator;
    QString error;
    ASSERT_TRUE(simulator.start({device}, 2000, announcementPort, &error)) << error.toStdString();

    environment.insert(u"TAMSEL_DEVICE_PASSWORD"_s, password);
    const Finished finished = run({u"update"_s, device.ip, u"--listen"_s, u"10"_s, u"--verify-wait"_s, u"1"_s});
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
    writeSettings("FirmwareServerHost=ftp.example.invalid\nFirmwareServerPassword=test-ftp-pass\n"
                  "ReachabilityHost=ping.example.invalid\n");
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
        {{u"update"_s, devices[0].ip, devices[1].ip, u"--jobs"_s, u"2"_s, u"--listen"_s, u"10"_s, u"--verify-wait"_s,
          u"0"_s},
         Output::ClosedPipe, ExitStatus::OutputFailed},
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

// SIGKILL while each of 16 devices waits at a different changing command and
// one at the listing before any: the ledger stays whole, every device that got
// a changing command is on record, a history read meanwhile shows them
// running, and afterwards interrupted, each saying whether its module was
// changed (the mark before its first change): all but the one at the listing.
TEST_F(CliProcessTest, KilledUpdateLeavesEveryChangedDeviceOnRecord)
{
    writeSettings("FirmwareServerHost=ftp.example.invalid\nFirmwareServerPassword=test-ftp-pass\n"
                  "ReachabilityHost=ping.example.invalid\n");

    // Each module takes its changing command and then answers nothing more.
    const QStringList holds{u"set dns backup ftp.example.invalid"_s, u"set ftp port 21"_s,
                            u"set ftp dir tamselfirm"_s,             u"set ftp user download_user"_s,
                            u"set ftp pass test-ftp-pass"_s,         u"set ftp filename wifly3-400.img"_s,
                            u"ftp update"_s};
    QList<SimulatedDevice> devices;
    QHash<QString, QString> holdOf;
    QStringList addresses;
    const QString beforeAnyChange = u"127.0.9.217"_s;
    for (int index = 0; index < 17; ++index) {
        SimulatedDevice device;
        device.ip = u"127.0.9.%1"_s.arg(201 + index);
        device.mac = u"00:06:66:12:d0:%1"_s.arg(index, 2, 16, QLatin1Char('0'));
        device.announceIntervalMs = 200;
        if (device.ip == beforeAnyChange) {
            device.silentAfter = u"ls"_s;
        } else if (index < holds.size()) {
            device.silentAfter = holds.at(index);
        } else {
            device.listing = "ls\r\n 12  101  3   wifly-GSX-400.img\r\n<4.00> ";
            device.silentAfter = u"boot image 12"_s;
        }
        holdOf.insert(device.ip, device.silentAfter);
        devices.append(device);
        addresses.append(device.ip);
    }
    std::mutex guard;
    QSet<QString> held;
    std::promise<void> allHeld;
    DeviceSimulator simulator;
    simulator.setLogger([&](const QString &line) {
        const QString ip = line.section(u' ', 0, 0);
        const std::lock_guard lock(guard);
        if (!holdOf.contains(ip) || held.contains(ip) || !simulator.commands(ip).contains(holdOf.value(ip)))
            return;
        held.insert(ip);
        if (held.size() == holdOf.size())
            allHeld.set_value();
    });
    QString error;
    ASSERT_TRUE(simulator.start(devices, 2000, announcementPort, &error)) << error.toStdString();

    const QString ledger = config.filePath(u"ledger.sqlite"_s);
    start(QStringList{u"update"_s} + addresses
          + QStringList{u"--jobs"_s, u"17"_s, u"--listen"_s, u"10"_s, u"--ledger"_s, ledger});
    ASSERT_EQ(allHeld.get_future().wait_for(std::chrono::seconds(90)), std::future_status::ready)
        << held.size() << " of 17 modules reached the command they hold at";

    // Another process reads the ledger meanwhile: the run is alive, nothing is interrupted.
    const auto operations = [&] {
        QProcess reader;
        reader.setProcessEnvironment(environment);
        reader.start(QStringLiteral(TAMSEL_FIRMUP_CLI), {u"history"_s, u"--json"_s, u"--ledger"_s, ledger});
        EXPECT_TRUE(reader.waitForFinished(30000));
        return QJsonDocument::fromJson(reader.readAllStandardOutput()).object().value(u"operations"_s).toArray();
    };
    const auto states = [](const QJsonArray &listed) {
        QHash<QString, QString> byAddress;
        for (const QJsonValue &operation : listed)
            byAddress.insert(operation.toObject().value(u"ipAddress"_s).toString(),
                             operation.toObject().value(u"state"_s).toString());
        return byAddress;
    };
    const QHash<QString, QString> whileRunning = states(operations());
    ::kill(static_cast<pid_t>(process.processId()), SIGKILL);
    EXPECT_TRUE(process.waitForFinished(20000));
    simulator.stop();

    const QJsonArray interrupted = operations();
    const QHash<QString, QString> afterwards = states(interrupted);
    for (const QString &ip : std::as_const(addresses)) {
        EXPECT_EQ(whileRunning.value(ip), u"running"_s) << ip.toStdString();
        EXPECT_EQ(afterwards.value(ip), u"interrupted"_s) << ip.toStdString();
    }
    for (const QJsonValue &value : interrupted) {
        const QString ip = value.toObject().value(u"ipAddress"_s).toString();
        EXPECT_EQ(value.toObject().value(u"changed"_s).toBool(), ip != beforeAnyChange) << ip.toStdString();
    }
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"integrity"_s);
        database.setDatabaseName(ledger);
        ASSERT_TRUE(database.open());
        QSqlQuery check(u"PRAGMA integrity_check"_s, database);
        ASSERT_TRUE(check.next());
        EXPECT_EQ(check.value(0).toString(), u"ok"_s);
    }
    QSqlDatabase::removeDatabase(u"integrity"_s);
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
