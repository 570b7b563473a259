// SPDX-License-Identifier: MIT
// tamsel-firmup-cli as a child process against a fleet of 256 simulated
// modules on 127.12.0.1 .. 127.12.1.0, with the real protocol timing and the
// real ports (it holds /tmp/tamsel-real-ports.lock throughout). Three of every
// four modules run 2.38.3 and store a boot image; the fourth runs newer
// firmware. Prints one "name: value" line per figure; exits non-zero when a
// run did not end as its figures assume.
//
//   tamsel-cli-bench [--program PATH] [scan] [update] [update-no-ledger] [dry-run] [verify]
//
// Each run's prescribed time: one announcement interval of listening, then
// ceil(queried / jobs) rounds of one query's pauses, then (update, dry run)
// ceil(updatable / jobs) rounds of one device's pauses. Every run has a
// ledger of its own in a new folder under the temporary directory, where the
// program finds it by XDG_STATE_HOME, unless it runs with --no-ledger.

#include "BenchReport.h"
#include "FleetAccount.h"
#include "LedgerCommitTime.h"
#include "MeasuredProcess.h"
#include "ProgramEnvironment.h"
#include "RealPortsLock.h"
#include "StateFolder.h"

#include "DeviceSimulator.h"
#include "channel/ProtocolTiming.h"
#include "cli/ExitStatus.h"
#include "ledger/Ledger.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <atomic>
#include <optional>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int fleetSize = 256;
constexpr int jobs = 64;
constexpr std::chrono::milliseconds announceInterval{1000};
// The verification run's modules: each restarts at once after its update,
// is silent this long, and comes back announcing its new version.
constexpr std::chrono::milliseconds restartSilence{5000};
constexpr int ledgerProbeCommits = 50;
const QString updatableVersion = QStringLiteral("2.38.3");
const QString newerVersion = QStringLiteral("4.41.0");
const QString versionAfterRestart = QStringLiteral("4.41.1");
const QByteArray storedImageListing = "ls\r\nFL#  SIZ  FLAGS\r\n 11   59  3   wifly3-400.mif\r\n"
                                      " 12  101  3   wifly-GSX-400.img\r\n\r\n245 Free, Boot=11, Backup=0\r\n<4.00> ";

bool isUpdatable(const SimulatedDevice &module)
{
    return module.version == updatableVersion;
}

// restart: how each updatable module comes back after its update; none: it
// goes on as before and announces its old version.
QList<SimulatedDevice> fleet(const std::optional<RestartAfterUpdate> &restart = std::nullopt)
{
    QList<SimulatedDevice> modules;
    for (int i = 0; i < fleetSize; ++i) {
        const int host = i + 1;
        SimulatedDevice module;
        module.ip = QStringLiteral("127.12.%1.%2").arg(host / 256).arg(host % 256);
        module.mac = QStringLiteral("00:06:66:12:%1:%2")
                         .arg(host / 256, 2, 16, QLatin1Char('0'))
                         .arg(host % 256, 2, 16, QLatin1Char('0'));
        if (i % 4 == 3) {
            module.version = newerVersion;
        } else {
            module.listing = storedImageListing;
            if (restart) {
                module.restartAfterUpdate = restart;
                module.versionAfterUpdate = versionAfterRestart;
            }
        }
        module.announceIntervalMs = static_cast<int>(announceInterval.count());
        // Independent modules announce at their own moments, not all in one burst.
        module.announceDelayMs = static_cast<int>(i * announceInterval.count() / fleetSize);
        modules.append(module);
    }
    return modules;
}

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
        const QString verification = device.toObject().value(QStringLiteral("verification")).toString();
        const bool ended = result == u"ok" || result == u"updated" || result == u"would-update" || result == u"up-to-date";
        if (ended && verification != u"silent" && verification != u"not-taken")
            continue;
        const QString ip = device.toObject().value(QStringLiteral("ipAddress")).toString();
        unwell.append(QString::fromUtf8(QJsonDocument(device.toObject()).toJson(QJsonDocument::Compact))
                      + QStringLiteral(" received: ") + simulator.commands(ip).join(u", "));
    }
    if (unwell.isEmpty())
        return QString::fromLocal8Bit(process.standardError.right(2000));
    return unwell.mid(0, 5).join(u'\n');
}

FleetRun runAgainstFleet(const Bench &bench, const QList<SimulatedDevice> &modules, const QStringList &arguments,
                         const StateFolder &state, bool updatesEnd)
{
    DeviceSimulator simulator;
    std::atomic<Clock::rep> firstConnection{0};
    simulator.setLogger([&firstConnection](const QString &line) {
        Clock::rep none = 0;
        if (line.endsWith(u" connected"))
            firstConnection.compare_exchange_strong(none, Clock::now().time_since_epoch().count());
    });
    QString error;
    if (!simulator.start(modules, timing().commandPort, timing().announcementPort, &error))
        fail(QStringLiteral("simulator: ") + error);
    FleetRun run;
    run.process = runMeasured(bench.program, arguments + QStringList{QStringLiteral("--json")},
                              bench.environment.entries(state.path()));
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
    for (const SimulatedDevice &module : modules)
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

// Each updatable module updated (or planned, in a dry run) and the others
// up to date. The updated devices end with this verification and versionAfter
// (null: none), all others "not-checked" without a version.
void checkUpdateReport(const QJsonObject &report, const QList<SimulatedDevice> &modules, bool dryRun,
                       const QString &updatedVerification = QStringLiteral("not-checked"),
                       const QString &updatedVersionAfter = {})
{
    if (dryRun && !report.value(QStringLiteral("dryRun")).toBool())
        fail(QStringLiteral("the dry run's report does not say dryRun"));
    const QHash<QString, QJsonObject> rows = rowsByAddress(report, modules);
    QHash<QString, int> verified; // rows by their verification
    for (const SimulatedDevice &module : modules) {
        const QJsonObject row = rows.value(module.ip);
        const QString result = !isUpdatable(module) ? QStringLiteral("up-to-date")
                               : dryRun             ? QStringLiteral("would-update")
                                                    : QStringLiteral("updated");
        const bool workedOn = isUpdatable(module) && !dryRun;
        const QString verification = workedOn ? updatedVerification : QStringLiteral("not-checked");
        const QJsonValue versionAfter = workedOn && !updatedVersionAfter.isNull() ? QJsonValue(updatedVersionAfter)
                                                                                  : QJsonValue(QJsonValue::Null);
        bool asExpected = row.value(QStringLiteral("result")).toString() == result
                          && row.value(QStringLiteral("verification")).toString() == verification
                          && row.value(QStringLiteral("versionAfter")) == versionAfter;
        if (dryRun) {
            const QJsonValue changed = row.value(QStringLiteral("changed"));
            asExpected = asExpected && changed.isBool() && !changed.toBool()
                         && (!isUpdatable(module) || row.value(QStringLiteral("path")).toString() == u"boot-image");
        }
        if (!asExpected)
            failOnRow(dryRun ? QStringLiteral("the dry run planned") : QStringLiteral("the update reported"),
                      module.ip, row);
        ++verified[verification];
    }
    // The counts say what the rows say.
    const QJsonObject counts = report.value(QStringLiteral("verifications")).toObject();
    for (auto count = counts.begin(); count != counts.end(); ++count) {
        if (count.value().toInt(-1) != verified.value(count.key()))
            fail(QStringLiteral("the report counts %1 devices %2; its rows say %3")
                     .arg(count.value().toInt(-1))
                     .arg(count.key())
                     .arg(verified.value(count.key())));
    }
    for (auto rowCount = verified.cbegin(); rowCount != verified.cend(); ++rowCount) {
        if (!counts.contains(rowCount.key()))
            fail(QStringLiteral("the report's verifications do not count %1").arg(rowCount.key()));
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

// The run's ledger holds every module that the update queried (the others'
// MAC addresses stay unknown) and one ended update of each updatable one.
void checkLedger(const StateFolder &state, const FleetRun &run, const QList<SimulatedDevice> &modules)
{
    Ledger ledger(state.ledgerPath());
    const auto devices = ledger.devices();
    const auto operations = ledger.history();
    if (!devices.ok() || !operations.ok())
        fail(QStringLiteral("cannot read the run's ledger %1: %2")
                 .arg(state.ledgerPath(), (devices.ok() ? operations.error() : devices.error()).message));
    const auto updatable = std::count_if(modules.begin(), modules.end(), isUpdatable);
    const auto updated = std::count_if(operations.value().begin(), operations.value().end(), [](const OperationRecord &op) {
        return op.kind == u"update" && op.state == OperationState::Ended && op.result == u"updated";
    });
    if (devices.value().size() != run.account.queries.devices || operations.value().size() != updatable
        || updated != updatable)
        fail(QStringLiteral("the run's ledger holds %1 devices and %2 operations (%3 ended updates) after %4 modules "
                            "queried and %5 updated")
                 .arg(devices.value().size())
                 .arg(operations.value().size())
                 .arg(updated)
                 .arg(run.account.queries.devices)
                 .arg(updatable));
}

void printRun(const QByteArray &name, const FleetRun &run, const char *workedOn, bool withRatio = true)
{
    figure(name + "_exit_status", run.process.exitStatus, 0);
    figure(name + "_wall_ms", run.process.wallMs);
    figure(name + "_first_connection_ms", run.firstConnectionMs);
    figure(name + "_queried", run.account.queries.devices, 0);
    if (workedOn)
        figure(name + '_' + workedOn, run.account.updates.devices, 0);
    note(name + "_prescribed_formula", run.account.prescribedFormula(announceInterval, jobs));
    figure(name + "_prescribed_ms", run.prescribedMs);
    if (withRatio)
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

// An update of modules that do not restart: nothing to verify.
QStringList unverifiedUpdate()
{
    return fleetArguments(QStringLiteral("update")) << QStringLiteral("--verify-wait") << QStringLiteral("0");
}

// The update as a fleet admin runs it, each updatable module restarting into
// its new firmware, verified by its announcements.
void verificationRun(const Bench &bench)
{
    RestartAfterUpdate restart;
    restart.delayMs = 0;
    restart.silentMs = static_cast<int>(restartSilence.count());
    restart.then = RestartAfterUpdate::Then::NewVersion;
    const QList<SimulatedDevice> modules = fleet(restart);
    const StateFolder state;
    const FleetRun run = runAgainstFleet(
        bench, modules, fleetArguments(QStringLiteral("update")) << QStringLiteral("--verify-wait") << QStringLiteral("90"),
        state, true);
    checkUpdateReport(run.report, modules, false, QStringLiteral("confirmed"), versionAfterRestart);
    checkReceived(run.received, modules, false);
    printRun("cli_verify", run, "updated", false);
    figure("cli_verify_confirmed",
           run.report.value(QStringLiteral("verifications")).toObject().value(QStringLiteral("confirmed")).toInt(), 0);
    // The last round's modules go silent at "boot image" and announce their
    // new version as soon as the silence is over; two announcement intervals
    // leave room for hearing it and for the program's end.
    const double goal = run.prescribedMs + static_cast<double>(restartSilence.count())
                        + 2.0 * static_cast<double>(announceInterval.count());
    note("cli_verify_goal_formula", QStringLiteral("ideal update %1 ms + %2 ms of restart silence + 2 x %3 ms announcement interval")
                                        .arg(run.prescribedMs, 0, 'f', 1)
                                        .arg(restartSilence.count())
                                        .arg(announceInterval.count()));
    figure("cli_verify_goal_ms", goal);
    figure("cli_verify_goal_ratio", run.process.wallMs / goal, 4);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv); // the ledger's SQLite driver is a plug-in
    setBenchName("cli bench");
    Bench bench;
    bench.program = QStringLiteral(TAMSEL_FIRMUP_CLI);
    const QStringList known{QStringLiteral("scan"), QStringLiteral("update"), QStringLiteral("update-no-ledger"),
                            QStringLiteral("dry-run"), QStringLiteral("verify")};
    QStringList runs;
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if (argument == u"--program" && i + 1 < argc)
            bench.program = QString::fromLocal8Bit(argv[++i]);
        else if (known.contains(argument))
            runs.append(argument);
        else
            fail(QStringLiteral("usage: tamsel-cli-bench [--program PATH] [scan] [update] [update-no-ledger] [dry-run] "
                                "[verify]"));
    }
    if (runs.isEmpty())
        runs = known;

    const RealPortsLock lock;
    note("cli_program", bench.program);
    figure("cli_modules", fleetSize, 0);
    const auto updatable = std::count_if(bench.modules.begin(), bench.modules.end(), isUpdatable);
    figure("cli_modules_updatable", static_cast<double>(updatable), 0);
    figure("cli_jobs", jobs, 0);

    if (runs.contains(u"scan")) {
        const StateFolder state;
        const FleetRun scan = runAgainstFleet(bench, bench.modules, fleetArguments(QStringLiteral("scan")), state, false);
        checkScanReport(scan.report, bench.modules);
        if (scan.account.updates.devices != 0)
            fail(QStringLiteral("the scan pinged a module"));
        printRun("cli_scan", scan, nullptr);
    }
    std::optional<FleetRun> update;
    if (runs.contains(u"update")) {
        const StateFolder state;
        update = runAgainstFleet(bench, bench.modules, unverifiedUpdate(), state, true);
        checkUpdateReport(update->report, bench.modules, false);
        checkReceived(update->received, bench.modules, false);
        checkLedger(state, *update, bench.modules);
        note("cli_ledger_folder", QDir::tempPath());
        note("cli_ledger_file_system", state.fileSystem());
        printRun("cli_update", *update, "updated");
    }
    if (runs.contains(u"update-no-ledger")) {
        const StateFolder state;
        const FleetRun unrecorded = runAgainstFleet(
            bench, bench.modules, unverifiedUpdate() << QStringLiteral("--no-ledger"), state, true);
        checkUpdateReport(unrecorded.report, bench.modules, false);
        checkReceived(unrecorded.received, bench.modules, false);
        if (!QDir(state.path()).isEmpty())
            fail(QStringLiteral("update --no-ledger wrote into %1").arg(state.path()));
        printRun("cli_update_no_ledger", unrecorded, "updated");
        if (update) {
            figure("cli_ledger_cost_ms", update->process.wallMs - unrecorded.process.wallMs);
            figure("cli_ledger_cost_ratio", update->process.wallMs / unrecorded.process.wallMs, 4);
            // The same disk right after: the cost follows how long each commit waits for it.
            figure("cli_ledger_commit_ms", medianLedgerCommitMs(state.path(), ledgerProbeCommits), 3);
        }
    }
    if (runs.contains(u"dry-run")) {
        const StateFolder state;
        const FleetRun dry = runAgainstFleet(
            bench, bench.modules, fleetArguments(QStringLiteral("update")) << QStringLiteral("--dry-run"), state, false);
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
    if (runs.contains(u"verify"))
        verificationRun(bench);
    return 0;
}
