// SPDX-License-Identifier: MIT
// Parallel work of tamsel-firmup-cli against simulated modules on 127.0.10.x
// with the real protocol timing (only the two ports are free ones). Prints one
// "name: value" line per figure; exits non-zero when a run did not go the way
// its figures assume.
//
// scan:   wall / (listening time + one device's prescribed query pauses x ceil(16 / jobs))
// update: wall / one device's prescribed time (its query and its update)

#include "BenchReport.h"
#include "ExchangeAccount.h"

#include "DeviceSimulator.h"
#include "channel/ProtocolTiming.h"
#include "cli/CliProgram.h"
#include "cli/Console.h"
#include "cli/ExitStatus.h"
#include "support/FreePort.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>


#include <algorithm>
#include <chrono>
#include <mutex>

namespace {

// Keeps standard output for the checks; progress is dropped.
class QuietConsole : public Console {
public:
    void out(const QString &text) override
    {
        const std::lock_guard lock(guard);
        output += text;
    }
    void err(const QString &) override {}
    bool errIsTerminal() const override { return false; }
    QString output;
    std::mutex guard;
};

QList<SimulatedDevice> modules(int count, int firstHost, int announceIntervalMs)
{
    QList<SimulatedDevice> devices;
    for (int i = 0; i < count; ++i) {
        SimulatedDevice device;
        device.ip = QStringLiteral("127.0.10.%1").arg(firstHost + i);
        device.mac = QStringLiteral("00:06:66:12:ab:%1").arg(firstHost + i, 2, 16, QLatin1Char('0'));
        device.announceIntervalMs = announceIntervalMs;
        devices.append(device);
    }
    return devices;
}

struct Run {
    int status = -1;
    double wallMs = 0;
    QJsonArray devices;
};

// The program in-process, with the real timing on the simulator's ports.
Run runProgram(DeviceSimulator &simulator, const QList<SimulatedDevice> &devices, const QStringList &arguments)
{
    const quint16 announcementPort = freeUdpPort();
    if (announcementPort == 0)
        fail(QStringLiteral("no free UDP port"));
    QString error;
    if (!simulator.start(devices, 0, announcementPort, &error))
        fail(QStringLiteral("simulator: ") + error);
    ProtocolTiming real;
    real.commandPort = simulator.commandPort();
    real.announcementPort = announcementPort;
    setTiming(real);

    QuietConsole console;
    CliContext context(console);
    context.loadSettings = [] {
        FirmwareSettings settings;
        // The simulated modules answer these themselves: nothing leaves the machine.
        settings.firmwareServerHost = QStringLiteral("firmware.example.invalid");
        settings.firmwareServerPassword = QStringLiteral("bench_pass");
        settings.reachabilityHost = QStringLiteral("ping.example.invalid");
        return settings;
    };
    Run run;
    const auto start = std::chrono::steady_clock::now();
    run.status = runCli(QStringList{QStringLiteral("tamsel-firmup-cli")} + arguments, context);
    run.wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    simulator.stop();
    run.devices = QJsonDocument::fromJson(console.output.toUtf8()).object().value(QStringLiteral("devices")).toArray();
    return run;
}

// The prescribed pauses of the device that took longest.
ExchangeAccount slowestDevice(const DeviceSimulator &simulator, const QList<SimulatedDevice> &devices, bool updateEnd)
{
    std::optional<ExchangeAccount> slowest;
    for (const SimulatedDevice &device : devices) {
        ExchangeAccount account(timing());
        account.addModuleCommands(simulator.commands(device.ip));
        if (updateEnd)
            account.addUpdateEnd();
        if (!account.unaccounted().isEmpty())
            fail(QStringLiteral("lines without a prescribed wait: ") + account.unaccounted().join(u", "));
        if (!slowest || account.total() > slowest->total())
            slowest = account;
    }
    return *slowest;
}

void scanOfSixteen()
{
    constexpr int count = 16;
    constexpr int jobs = 4;
    constexpr int listenSeconds = 5;
    const QList<SimulatedDevice> devices = modules(count, 2, 1000);
    DeviceSimulator simulator;
    const Run run = runProgram(simulator, devices,
                               {QStringLiteral("scan"), QStringLiteral("--listen"), QString::number(listenSeconds),
                                QStringLiteral("--jobs"), QString::number(jobs), QStringLiteral("--json")});
    const bool allListed = std::all_of(run.devices.begin(), run.devices.end(), [](const QJsonValue &row) {
        return row.toObject().value(QStringLiteral("result")).toString() == u"ok";
    });
    if (run.status != ExitStatus::AllWell || run.devices.size() != count || !allListed)
        fail(QStringLiteral("the scan listed %1 of %2 modules (status %3)").arg(run.devices.size()).arg(count).arg(run.status));

    const ExchangeAccount query = slowestDevice(simulator, devices, false);
    const int rounds = (count + jobs - 1) / jobs;
    const double prescribed = listenSeconds * 1000.0 + static_cast<double>(query.total().count()) * rounds;
    figure("cli_scan_modules", count, 0);
    figure("cli_scan_jobs", jobs, 0);
    figure("cli_scan_wall_ms", run.wallMs);
    note("cli_scan_one_query_formula", query.formula());
    figure("cli_scan_prescribed_ms", prescribed);
    figure("cli_scan_ratio", run.wallMs / prescribed, 4);
}

void updateOfEight()
{
    constexpr int count = 8;
    constexpr int jobs = 8;
    // Frequent announcements: listening for named devices ends once all were heard.
    const QList<SimulatedDevice> devices = modules(count, 40, 100);
    QStringList arguments{QStringLiteral("update")};
    for (const SimulatedDevice &device : devices)
        arguments.append(device.ip);
    arguments << QStringLiteral("--listen") << QStringLiteral("10") << QStringLiteral("--jobs")
              << QString::number(jobs) << QStringLiteral("--json");
    DeviceSimulator simulator;
    const Run run = runProgram(simulator, devices, arguments);
    const bool allUpdated = std::all_of(run.devices.begin(), run.devices.end(), [](const QJsonValue &row) {
        return row.toObject().value(QStringLiteral("result")).toString() == u"updated";
    });
    if (run.status != ExitStatus::AllWell || run.devices.size() != count || !allUpdated)
        fail(QStringLiteral("the update did not update all %1 modules (status %2)").arg(count).arg(run.status));

    const ExchangeAccount one = slowestDevice(simulator, devices, true);
    figure("cli_update_modules", count, 0);
    figure("cli_update_jobs", jobs, 0);
    figure("cli_update_wall_ms", run.wallMs);
    note("cli_update_one_device_formula", one.formula());
    figure("cli_update_prescribed_ms", static_cast<double>(one.total().count()));
    figure("cli_update_ratio", run.wallMs / static_cast<double>(one.total().count()), 4);
}

} // namespace

int main()
{
    setBenchName("cli bench");
    scanOfSixteen();
    updateOfEight();
    return 0;
}
