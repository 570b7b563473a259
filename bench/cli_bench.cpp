// SPDX-License-Identifier: MIT
// tamsel-firmup-cli as a child process against a fleet of 256 simulated
// modules on 127.12.0.1 .. 127.12.1.0, with the real protocol timing and the
// real ports (it holds /tmp/tamsel-real-ports.lock throughout). Three of every
// four modules run 2.38.3 and store a boot image; the fourth runs newer
// firmware. Prints one "name: value" line per figure; exits non-zero when a
// run did not end as its figures assume.
//
//   tamsel-cli-bench [--program PATH] [scan] [update] [dry-run]
//
// Each run's prescribed time: one announcement interval of listening, then
// ceil(queried / jobs) rounds of one query's pauses, then (update, dry run)
// ceil(updatable / jobs) rounds of one device's pauses.

#include "BenchReport.h"
#include "FleetAccount.h"
#include "MeasuredProcess.h"

#include "DeviceSimulator.h"
#include "channel/ProtocolTiming.h"
#include "cli/ExitStatus.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <optional>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int fleetSize = 256;
constexpr int jobs = 64;
constexpr std::chrono::milliseconds announceInterval{1000};
const QString updatableVersion = QStringLiteral("2.38.3");
const QString newerVersion = QStringLiteral("4.41.0");
const QByteArray storedImageListing = "ls\r\nFL#  SIZ  FLAGS\r\n 11   59  3   wifly3-400.mif\r\n"
                                      " 12  101  3   wifly-GSX-400.img\r\n\r\n245 Free, Boot=11, Backup=0\r\n<4.00> ";

bool isUpdatable(const SimulatedDevice &module)
{
    return module.version == updatableVersion;
}

QList<SimulatedDevice> fleet()
{
    QList<SimulatedDevice> modules;
    for (int i = 0; i < fleetSize; ++i) {
        const int host = i + 1;
        SimulatedDevice module;
        module.ip = QStringLiteral("127.12.%1.%2").arg(host / 256).arg(host % 256);
        module.mac = QStringLiteral("00:06:66:12:%1:%2")
                         .arg(host / 256, 2, 16, QLatin1Char('0'))
                         .arg(host % 256, 2, 16, QLatin1Char('0'));
        if (i % 4 == 3)
            module.version = newerVersion;
        else
            module.listing = storedImageListing;
        module.announceIntervalMs = static_cast<int>(announceInterval.count());
        // Independent modules announce at their own moments, not all in one burst.
        module.announceDelayMs = static_cast<int>(i * announceInterval.count() / fleetSize);
        modules.append(module);
    }
    return modules;
}

// The program binds the real ports; so do tests and other benchmarks.
class RealPortsLock {
public:
    RealPortsLock() : fd(::open("/tmp/tamsel-real-ports.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666))
    {
        if (fd < 0)
            fail(QStringLiteral("cannot open /tmp/tamsel-real-ports.lock"));
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            std::fprintf(stderr, "cli bench: waiting for /tmp/tamsel-real-ports.lock\n");
            if (::flock(fd, LOCK_EX) != 0)
                fail(QStringLiteral("cannot lock /tmp/tamsel-real-ports.lock"));
        }
    }
    ~RealPortsLock() { ::close(fd); }
    RealPortsLock(const RealPortsLock &) = delete;
    RealPortsLock &operator=(const RealPortsLock &) = delete;

private:
    int fd;
};

// Firmware server settings of the program's own, in a private directory.
class ProgramEnvironment {
public:
    ProgramEnvironment()
    {
        QDir().mkpath(config.filePath(QStringLiteral("Ondrel")));
        QFile file(config.filePath(QStringLiteral("Ondrel/tamsel-firmup.conf")));
        // The simulated modules answer these themselves: nothing leaves the machine.
        if (!config.isValid() || !file.open(QIODevice::WriteOnly)
            || file.write("FirmwareServerHost=firmware.example.invalid\nFirmwareServerPassword=bench_pass\n"
                          "ReachabilityHost=ping.example.invalid\n") < 0)
            fail(QStringLiteral("cannot write the program's settings"));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        environment.insert(QStringLiteral("XDG_CONFIG_DIRS"), config.filePath(QStringLiteral("none")));
        environment.insert(QStringLiteral("XDG_STATE_HOME"), config.filePath(QStringLiteral("state")));
        environment.insert(QStringLiteral("LANGUAGE"), QStringLiteral("en"));
        environment.remove(QStringLiteral("TAMSEL_DEVICE_PASSWORD"));
        environment.remove(QStringLiteral("QT_LOGGING_RULES"));
        entries = environment.toStringList();
    }
    QStringList entries;

private:
    QTemporaryDir config;
};

// Every line that each module received, by its address.
using Received = QHash<QString, QStringList>;

struct FleetRun {
    MeasuredRun process;
    QJsonObject report;
    Received received;
    FleetAccount account;
    double prescribedMs = 0;
    double firstConnectionMs = 0; // from the program's start: its start-up and listening
};

struct Bench {
    QString program;
    QList<SimulatedDevice> modules = fleet();
    ProgramEnvironment environment;
};

// The devices that did not end well, with what their modules received; or
// the end of what the program wrote on standard error.
QString whatWentWrong(const MeasuredRun &process, const DeviceSimulator &simulator)
{
    QStringList unwell;
    const QJsonArray devices = QJsonDocument::fromJson(process.standardOutput).object().value(QStringLiteral("devices")).toArray();
    for (const QJsonValue &device : devices) {
        const QString result = device.toObject().value(QStringLiteral("result")).toString();
        if (result == u"ok" || result == u"updated" || result == u"would-update" || result == u"up-to-date")
            continue;
        const QString ip = device.toObject().value(QStringLiteral("ipAddress")).toString();
        unwell.append(QString::fromUtf8(QJsonDocument(device.toObject()).toJson(QJsonDocument::Compact))
                      + QStringLiteral(" received: ") + simulator.commands(ip).join(u", "));
    }
    if (unwell.isEmpty())
        return QString::fromLocal8Bit(process.standardError.right(2000));
    return unwell.mid(0, 5).join(u'\n');
}

FleetRun runAgainstFleet(const Bench &bench, const QStringList &arguments, bool updatesEnd)
{
    DeviceSimulator simulator;
    std::atomic<Clock::rep> firstConnection{0};
    simulator.setLogger([&firstConnection](const QString &line) {
        Clock::rep none = 0;
        if (line.endsWith(u" connected"))
            firstConnection.compare_exchange_strong(none, Clock::now().time_since_epoch().count());
    });
    QString error;
    if (!simulator.start(bench.modules, timing().commandPort, timing().announcementPort, &error))
        fail(QStringLiteral("simulator: ") + error);
    FleetRun run;
    run.process = runMeasured(bench.program, arguments + QStringList{QStringLiteral("--json")}, bench.environment.entries);
    simulator.stop();

    if (run.process.exitStatus != ExitStatus::AllWell)
        fail(QStringLiteral("%1 ended with status %2: %3")
                 .arg(arguments.join(u' '))
                 .arg(run.process.exitStatus)
                 .arg(whatWentWrong(run.process, simulator)));
    QJsonParseError parseError{};
    run.report = QJsonDocument::fromJson(run.process.standardOutput, &parseError).object();
    if (parseError.error != QJsonParseError::NoError)
        fail(QStringLiteral("%1 printed no JSON report: %2").arg(arguments.join(u' '), parseError.errorString()));
    const Clock::rep connectedAt = firstConnection.load();
    if (connectedAt == 0)
        fail(QStringLiteral("the simulator's log shows no connection"));
    run.firstConnectionMs = std::chrono::duration<double, std::milli>(Clock::time_point(Clock::duration(connectedAt))
                                                                      - run.process.startedAt)
                                .count();
    for (const SimulatedDevice &module : bench.modules)
        run.received.insert(module.ip, simulator.commands(module.ip));
    run.account = FleetAccount(run.received, updatesEnd);
    run.prescribedMs = run.account.prescribedMs(announceInterval, jobs);
    return run;
}

// One report row per module, found by its address.
QHash<QString, QJsonObject> rowsByAddress(const QJsonObject &report, const QList<SimulatedDevice> &modules)
{
    const QJsonArray devices = report.value(QStringLiteral("devices")).toArray();
    QHash<QString, QJsonObject> rows;
    for (const QJsonValue &device : devices)
        rows.insert(device.toObject().value(QStringLiteral("ipAddress")).toString(), device.toObject());
    QStringList strangers; // modules of another program on the real ports, which take places in the scan
    for (auto row = rows.cbegin(); row != rows.cend(); ++row) {
        const auto simulated = [&](const SimulatedDevice &module) { return module.ip == row.key(); };
        if (std::none_of(modules.begin(), modules.end(), simulated))
            strangers.append(row.key());
    }
    if (devices.size() != modules.size() || rows.size() != modules.size() || !strangers.isEmpty())
        fail(QStringLiteral("the report lists %1 devices at %2 addresses for %3 modules; not simulated here: %4")
                 .arg(devices.size())
                 .arg(rows.size())
                 .arg(modules.size())
                 .arg(strangers.isEmpty() ? QStringLiteral("none") : strangers.join(u", ")));
    return rows;
}

[[noreturn]] void failOnRow(const QString &what, const QString &ip, const QJsonObject &row)
{
    fail(QStringLiteral("%1 %2: %3").arg(what, ip, QString::fromUtf8(QJsonDocument(row).toJson(QJsonDocument::Compact))));
}

void checkScanReport(const QJsonObject &report, const QList<SimulatedDevice> &modules)
{
    const QHash<QString, QJsonObject> rows = rowsByAddress(report, modules);
    for (const SimulatedDevice &module : modules) {
        const QJsonObject row = rows.value(module.ip);
        const bool sameMac = row.value(QStringLiteral("macAddress")).toString().compare(module.mac, Qt::CaseInsensitive) == 0;
        if (!sameMac || row.value(QStringLiteral("updatable")).toBool() != isUpdatable(module))
            failOnRow(QStringLiteral("the scan listed"), module.ip, row);
    }
}

void checkUpdateReport(const QJsonObject &report, const QList<SimulatedDevice> &modules, bool dryRun)
{
    if (dryRun && !report.value(QStringLiteral("dryRun")).toBool())
        fail(QStringLiteral("the dry run's report does not say dryRun"));
    const QHash<QString, QJsonObject> rows = rowsByAddress(report, modules);
    for (const SimulatedDevice &module : modules) {
        const QJsonObject row = rows.value(module.ip);
        const QString expected = !isUpdatable(module) ? QStringLiteral("up-to-date")
                                 : dryRun             ? QStringLiteral("would-update")
                                                      : QStringLiteral("updated");
        bool asExpected = row.value(QStringLiteral("result")).toString() == expected;
        if (dryRun) {
            const QJsonValue changed = row.value(QStringLiteral("changed"));
            asExpected = asExpected && changed.isBool() && !changed.toBool()
                         && (!isUpdatable(module) || row.value(QStringLiteral("path")).toString() == u"boot-image");
        }
        if (!asExpected)
            failOnRow(dryRun ? QStringLiteral("the dry run planned") : QStringLiteral("the update reported"), module.ip, row);
    }
}

bool changesTheModule(const QString &line)
{
    return line.startsWith(u"set ") || line.startsWith(u"boot image ") || line == u"ftp update";
}

// The updatable modules were pinged and the others not; the update booted
// each stored image once, and the dry run sent nothing that changes a module.
void checkReceived(const Received &received, const QList<SimulatedDevice> &modules, bool dryRun)
{
    for (const SimulatedDevice &module : modules) {
        const QStringList lines = received.value(module.ip);
        const auto startsWith = [&lines](const char16_t *head) {
            return std::count_if(lines.begin(), lines.end(), [head](const QString &line) { return line.startsWith(head); });
        };
        const bool pinged = startsWith(u"ping ") > 0;
        const auto changing = std::count_if(lines.begin(), lines.end(), changesTheModule);
        const auto booted = startsWith(u"boot image ");
        const bool asExpected = isUpdatable(module) ? pinged && changing == (dryRun ? 0 : 1) && booted == changing
                                                    : !pinged && changing == 0;
        if (!asExpected)
            fail(QStringLiteral("%1 received: %2").arg(module.ip, lines.join(u", ")));
    }
}

void printRun(const QByteArray &name, const FleetRun &run, const char *workedOn)
{
    figure(name + "_exit_status", run.process.exitStatus, 0);
    figure(name + "_wall_ms", run.process.wallMs);
    figure(name + "_first_connection_ms", run.firstConnectionMs);
    figure(name + "_queried", run.account.queries.devices, 0);
    if (workedOn)
        figure(name + '_' + workedOn, run.account.updates.devices, 0);
    note(name + "_prescribed_formula", run.account.prescribedFormula(announceInterval, jobs));
    figure(name + "_prescribed_ms", run.prescribedMs);
    figure(name + "_ratio", run.process.wallMs / run.prescribedMs, 4);
    figure(name + "_peak_rss_kb", static_cast<double>(run.process.peakRssKb), 0);
    figure(name + "_peak_rss_mb", static_cast<double>(run.process.peakRssKb) / 1024.0, 1);
}

QStringList fleetArguments(const QString &command)
{
    QStringList arguments{command};
    if (command == u"update")
        arguments << QStringLiteral("--all");
    return arguments << QStringLiteral("--jobs") << QString::number(jobs);
}

} // namespace

int main(int argc, char *argv[])
{
    setBenchName("cli bench");
    Bench bench;
    bench.program = QStringLiteral(TAMSEL_FIRMUP_CLI);
    QStringList runs;
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if (argument == u"--program" && i + 1 < argc)
            bench.program = QString::fromLocal8Bit(argv[++i]);
        else if (argument == u"scan" || argument == u"update" || argument == u"dry-run")
            runs.append(argument);
        else
            fail(QStringLiteral("usage: tamsel-cli-bench [--program PATH] [scan] [update] [dry-run]"));
    }
    if (runs.isEmpty())
        runs = QStringList{QStringLiteral("scan"), QStringLiteral("update"), QStringLiteral("dry-run")};

    const RealPortsLock lock;
    note("cli_program", bench.program);
    figure("cli_modules", fleetSize, 0);
    const auto updatable = std::count_if(bench.modules.begin(), bench.modules.end(), isUpdatable);
    figure("cli_modules_updatable", static_cast<double>(updatable), 0);
    figure("cli_jobs", jobs, 0);

    if (runs.contains(u"scan")) {
        const FleetRun scan = runAgainstFleet(bench, fleetArguments(QStringLiteral("scan")), false);
        checkScanReport(scan.report, bench.modules);
        if (scan.account.updates.devices != 0)
            fail(QStringLiteral("the scan pinged a module"));
        printRun("cli_scan", scan, nullptr);
    }
    std::optional<FleetRun> update;
    if (runs.contains(u"update")) {
        update = runAgainstFleet(bench, fleetArguments(QStringLiteral("update")), true);
        checkUpdateReport(update->report, bench.modules, false);
        checkReceived(update->received, bench.modules, false);
        printRun("cli_update", *update, "updated");
    }
    if (runs.contains(u"dry-run")) {
        const FleetRun dry = runAgainstFleet(
            bench, fleetArguments(QStringLiteral("update")) << QStringLiteral("--dry-run"), false);
        checkUpdateReport(dry.report, bench.modules, true);
        checkReceived(dry.received, bench.modules, true);
        printRun("cli_dry_run", dry, "would_update");
        if (update) {
            // The update's time less the pauses of what the dry run leaves out.
            const int updateRounds = rounds(update->account.updates.devices, jobs);
            const double goal = update->process.wallMs
                                - updateRounds * (update->account.updates.eachMs() - dry.account.updates.eachMs());
            note("cli_dry_run_goal_formula",
                 QStringLiteral("update wall %1 ms - ceil(%2/%3) x (one update %4 ms - one dry run %5 ms)")
                     .arg(update->process.wallMs, 0, 'f', 1)
                     .arg(update->account.updates.devices)
                     .arg(jobs)
                     .arg(update->account.updates.eachMs())
                     .arg(dry.account.updates.eachMs()));
            figure("cli_dry_run_goal_ms", goal);
            figure("cli_dry_run_goal_ratio", dry.process.wallMs / goal, 4);
        }
    }
    return 0;
}
