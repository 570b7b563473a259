// SPDX-License-Identifier: MIT
// Measures the program's own overhead on top of the waits that the device
// protocol prescribes, and the CPU it burns while it waits, against simulated
// modules on 127.0.8.x with the real protocol timing (only the two ports are
// free ones). Prints one "name: value" line per figure; exits non-zero when a
// run did not go the way its figures assume.

#include "BenchReport.h"
#include "AnnouncementPolls.h"
#include "app/NetworkDeviceOperations.h"
#include "ExchangeAccount.h"
#include "JobMeter.h"

#include "DeviceSimulator.h"
#include "channel/CommandChannel.h"
#include "channel/ProtocolTiming.h"
#include "discovery/AnnouncementListener.h"
#include "discovery/ScanJob.h"
#include "channel/TextTable.h"
#include "channel/UserMessages.h"
#include "support/FakeOwner.h"
#include "support/FreePort.h"
#include "update/UpdateJob.h"

#include <chrono>

namespace {

double ms(std::chrono::milliseconds value)
{
    return static_cast<double>(value.count());
}

// A port for the announcements that nothing holds at the moment.
quint16 freeAnnouncementPort()
{
    const quint16 port = freeUdpPort();
    if (port == 0)
        fail(QStringLiteral("no free UDP port"));
    return port;
}

// The real timing; only the ports are free ones, so that the benchmark never
// meets the program or a test on 2000/55555.
void useRealTiming(quint16 commandPort, quint16 announcementPort)
{
    ProtocolTiming real;
    real.commandPort = commandPort;
    real.announcementPort = announcementPort;
    setTiming(real);
}

void startSimulator(DeviceSimulator &simulator, const QList<SimulatedDevice> &devices, quint16 announcementPort)
{
    QString error;
    if (!simulator.start(devices, 0, announcementPort, &error))
        fail(QStringLiteral("simulator: ") + error);
}

void checkAccounted(const ExchangeAccount &account)
{
    if (!account.unaccounted().isEmpty())
        fail(QStringLiteral("lines without a prescribed wait: ") + account.unaccounted().join(u", "));
}

// Listening with no module on the network: every poll is empty and the stage
// is nothing but its 20 pauses.
JobFigures idleListening()
{
    useRealTiming(timing().commandPort, freeAnnouncementPort());
    AnnouncementPolls::reset();
    AnnouncementTable heard;
    const JobFigures figures = runOnWorker([&] { heard = listenForAnnouncements(); });
    if (!heard.isEmpty() || AnnouncementPolls::empty() != timing().maxEmptyPolls)
        fail(QStringLiteral("idle listening heard %1 modules in %2 empty polls")
                 .arg(heard.size())
                 .arg(AnnouncementPolls::empty()));

    ExchangeAccount account(timing());
    account.addEmptyAnnouncementPolls(AnnouncementPolls::empty());
    figure("listen_idle_wall_ms", figures.wallMs);
    figure("listen_idle_prescribed_ms", ms(account.total()));
    figure("listen_idle_overhead_ratio", figures.wallMs / ms(account.total()), 4);
    figure("listen_idle_cpu_ms", figures.cpuMs, 2);
    figure("listen_idle_cpu_percent", figures.cpuPercent(), 3);
    return figures;
}

// Four modules without password that announce once a second; the scan
// listens, logs in to each and asks "get mac", "show io" and "get wlan".
void scanOfFourModules()
{
    QList<SimulatedDevice> devices;
    for (int host = 2; host <= 5; ++host) {
        SimulatedDevice device;
        device.ip = QStringLiteral("127.0.8.%1").arg(host);
        device.mac = QStringLiteral("00:06:66:12:ab:%1").arg(host, 2, 10, QLatin1Char('0'));
        devices.append(device);
    }
    const quint16 announcementPort = freeAnnouncementPort();
    DeviceSimulator simulator;
    startSimulator(simulator, devices, announcementPort);
    useRealTiming(simulator.commandPort(), announcementPort);

    CommandChannel channel;
    NetworkDeviceOperations operations(channel, FirmwareSettings());
    FakeOwner owner;
    AnnouncementPolls::reset();
    const JobFigures figures = runOnWorker([&] { scanThreadProc(owner, operations); });
    const int emptyPolls = AnnouncementPolls::empty();
    simulator.stop();

    // The worker has ended: what the owner recorded can be read here.
    const DeviceTable rows = owner.list;
    if (rows.size() != devices.size() || owner.posted != QList<int>{UM_SHOWWAIT, UM_SCANDONE})
        fail(QStringLiteral("the scan listed %1 of %2 modules").arg(rows.size()).arg(devices.size()));

    ExchangeAccount account(timing());
    account.addEmptyAnnouncementPolls(emptyPolls);
    for (const SimulatedDevice &device : devices)
        account.addModuleCommands(simulator.commands(device.ip));
    checkAccounted(account);

    figure("scan_modules", static_cast<double>(rows.size()), 0);
    figure("scan_wall_ms", figures.wallMs);
    figure("scan_prescribed_ms", ms(account.total()));
    note("scan_prescribed_formula", account.formula());
    figure("scan_overhead_ratio", figures.wallMs / ms(account.total()), 4);
    figure("scan_cpu_ms", figures.cpuMs, 2);
    figure("scan_cpu_percent", figures.cpuPercent(), 3);
}

// One update of one module, from the job's entry to its end, as the dialog's
// worker runs it.
JobFigures updateOf(const char *path, const SimulatedDevice &device, const QList<int> &expectedProgress)
{
    DeviceSimulator simulator;
    startSimulator(simulator, {device}, 0);
    useRealTiming(simulator.commandPort(), freeAnnouncementPort());

    FirmwareSettings settings;
    // The simulated module answers these itself: nothing leaves the machine.
    settings.firmwareServerHost = QStringLiteral("firmware.example.invalid");
    settings.firmwareServerPassword = QStringLiteral("bench_pass");
    settings.reachabilityHost = QStringLiteral("ping.example.invalid");
    CommandChannel channel;
    NetworkDeviceOperations operations(channel, settings);
    FakeOwner owner;
    owner.updateIp = device.ip;
    owner.updateMode = AccessMode::Infrastructure;
    const JobFigures figures = runOnWorker([&] { updateThreadProc(owner, operations); });
    simulator.stop();

    if (owner.messages != QList<int>{TextId::UpdateSucceeded} || owner.progress != expectedProgress
        || owner.posted != QList<int>{UM_SHOWWAIT, UM_UPDATEDONE} || owner.passwordDialogs != 0)
        fail(QStringLiteral("the %1 update did not succeed as expected").arg(QLatin1StringView(path)));

    ExchangeAccount account(timing());
    account.addModuleCommands(simulator.commands(device.ip));
    account.addUpdateEnd();
    checkAccounted(account);

    const QByteArray prefix = QByteArrayLiteral("update_") + path;
    figure(prefix + "_wall_ms", figures.wallMs);
    figure(prefix + "_prescribed_ms", ms(account.total()));
    note(prefix + "_prescribed_formula", account.formula());
    figure(prefix + "_overhead_ratio", figures.wallMs / ms(account.total()), 4);
    figure(prefix + "_cpu_ms", figures.cpuMs, 2);
    figure(prefix + "_cpu_percent", figures.cpuPercent(), 3);
    return figures;
}

JobFigures bootImageUpdate()
{
    SimulatedDevice device;
    device.ip = QStringLiteral("127.0.8.10");
    device.announceIntervalMs = 0;
    device.listing = "ls\r\nFL#  SIZ  FLAGS\r\n 12  101  3   wifly-GSX-400.img\r\n\r\n<4.00> ";
    return updateOf("boot", device, {10, 100, 100});
}

JobFigures downloadUpdate()
{
    SimulatedDevice device;
    device.ip = QStringLiteral("127.0.8.11");
    device.announceIntervalMs = 0;
    return updateOf("download", device, {10, 10, 20, 30, 100, 100});
}

} // namespace

int main()
{
    setBenchName("protocol bench");
    const JobFigures listening = idleListening();
    scanOfFourModules();
    const JobFigures boot = bootImageUpdate();
    const JobFigures download = downloadUpdate();

    // Waiting: the listening stage and the two updates, which are pauses and
    // reply waits from end to end.
    const double waitCpu = listening.cpuMs + boot.cpuMs + download.cpuMs;
    const double waitWall = listening.wallMs + boot.wallMs + download.wallMs;
    figure("wait_cpu_ms", waitCpu, 2);
    figure("wait_wall_ms", waitWall);
    figure("wait_cpu_percent", 100.0 * waitCpu / waitWall, 3);
    return 0;
}
