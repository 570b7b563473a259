// SPDX-License-Identifier: MIT
#include "cli/CliProgram.h"

#include "channel/ProtocolTiming.h"
#include "channel/TextId.h"
#include "channel/TextTable.h"
#include "cli/CommandLine.h"
#include "cli/Console.h"
#include "cli/DeviceTarget.h"
#include "cli/ExitStatus.h"
#include "cli/FleetScan.h"
#include "cli/FleetUpdate.h"
#include "cli/LedCheck.h"
#include "cli/ProgressDisplay.h"
#include "cli/ReportJson.h"
#include "cli/ScanReport.h"
#include "cli/UpdateReport.h"
#include "system/SleepInhibitor.h"

#include <QString>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

CliContext::CliContext(Console &out)
    : console(out), keepAwake([] {
          return std::make_shared<SleepInhibitor>(QStringLiteral("tamsel-firmup-cli"),
                                                  QStringLiteral("A firmware update of TAMSEL devices is running"),
                                                  timing().sleepLockWait);
      })
{
}

namespace {

const QString program = QStringLiteral("tamsel-firmup-cli");

// A run that cannot go on: the text on standard error, and with --json the
// error document on standard output.
int refuse(CliContext &context, bool json, const QString &code, const QString &message, int status)
{
    QString text = QStringLiteral("%1: %2\n").arg(program, message);
    if (code == u"usage")
        text += QStringLiteral("Try '%1 --help' for more information.\n").arg(program);
    context.console.err(text);
    if (json)
        context.console.out(QString::fromUtf8(ReportJson::error(code, message)));
    return status;
}

// A listener that could not start: the port taken (3) or some other failure (4).
int listenFailure(CliContext &context, bool json, int error)
{
    if (error == EADDRINUSE) {
        return refuse(context, json, QStringLiteral("port-in-use"),
                      QStringLiteral("UDP port %1, where devices announce themselves, is in use: is another "
                                     "program, e.g. the TAMSEL Firmup Utility dialog, listening?")
                          .arg(timing().announcementPort),
                      ExitStatus::PortInUse);
    }
    return refuse(context, json, QStringLiteral("listen-failed"),
                  QStringLiteral("cannot listen for announcements on UDP port %1: %2")
                      .arg(timing().announcementPort)
                      .arg(QString::fromLocal8Bit(std::strerror(error))),
                  ExitStatus::ListenFailed);
}

QString commandName(CliCommand command)
{
    switch (command) {
    case CliCommand::Scan:
        return QStringLiteral("scan");
    case CliCommand::Query:
        return QStringLiteral("query");
    case CliCommand::Led:
        return QStringLiteral("led");
    case CliCommand::Update:
        return QStringLiteral("update");
    }
    return {};
}

class CliRun {
public:
    CliRun(const CliRequest &asked, CliContext &around, PasswordSource &passwordSource)
        : request(asked), context(around), passwords(passwordSource)
    {
        if (request.timeout)
            deadline = RunDeadline(context.clock() + *request.timeout, context.clock);
        // A script reads one document whatever happens: one that says so when
        // a signal ends the run before its own.
        if (request.json && context.setLastWords)
            context.setLastWords([this] { printEndedAtOnce(); });
    }

    ~CliRun()
    {
        if (request.json && context.setLastWords)
            context.setLastWords({});
    }

    CliRun(const CliRun &) = delete;
    CliRun &operator=(const CliRun &) = delete;

    int run()
    {
        switch (request.command) {
        case CliCommand::Scan:
        case CliCommand::Query:
            return scanOrQuery();
        case CliCommand::Led:
            return led();
        case CliCommand::Update:
            return update();
        }
        return ExitStatus::UsageOrSettings;
    }

private:
    FleetScanRequest scanRequest() const
    {
        FleetScanRequest scan;
        scan.targets = request.targets;
        scan.listenTime = request.listen;
        scan.maxDevices = request.maxDevices;
        scan.jobs = request.jobs;
        scan.deadline = deadline;
        return scan;
    }

    // Named addresses end the listening early, once all of them were heard.
    void announceListening(const FleetScanRequest &scan) const
    {
        const QString duration = QString::number(std::chrono::duration<double>(scan.listenTime).count());
        const bool early = !scan.targets.isEmpty() && !DeviceTarget::namesMacAddress(scan.targets);
        context.console.err(early ? QStringLiteral("Listening for announcements for up to %1 s...\n").arg(duration)
                                  : QStringLiteral("Listening for announcements for %1 s...\n").arg(duration));
    }

    int scanOrQuery()
    {
        FleetScanRequest scan = scanRequest();
        scan.scope = QueryScope::Every;
        scan.queryUnheard = request.command == CliCommand::Query;
        announceListening(scan);
        const FleetScanResult scanned = scanFleet(scan, context.macLookup);
        if (scanned.listenError != 0)
            return cannotListen(scanned.listenError);

        RunReport report = reportFor(scanned.heard, scanned.listeningCut);
        for (const FleetDevice &device : scanned.devices)
            report.devices.append(ScanReport::deviceReport(device));
        print(report, ScanReport::table(report.devices));
        // A scan asks for no device in particular; a query for each one named.
        return exitStatus(report, request.command == CliCommand::Query);
    }

    int led()
    {
        FleetScanRequest scan = scanRequest();
        scan.scope = QueryScope::None;
        // An address needs no announcement; a MAC address is matched to a device heard.
        scan.listen = DeviceTarget::isMacAddress(request.targets.first());
        if (scan.listen)
            announceListening(scan);
        const FleetScanResult scanned = scanFleet(scan, context.macLookup);
        if (scanned.listenError != 0)
            return cannotListen(scanned.listenError);

        const FleetDevice &device = scanned.devices.first();
        RunReport report = reportFor(scanned.heard, scanned.listeningCut);
        DeviceReport checked = ScanReport::deviceReport(device);
        if (device.found() && !device.deadlineMissed)
            checkLed(device.ipAddress, checked);
        report.devices.append(checked);
        report.interrupted = stopRequested();
        report.deadlineReached = report.deadlineReached || checked.reason == Reason::Deadline;
        print(report, UpdateReport::summary(report.devices));
        return exitStatus(report, true);
    }

    void checkLed(const QString &ip, DeviceReport &checked)
    {
        if (deadline.passed()) {
            checked.result = DeviceResult::NotDone;
            checked.reason = Reason::Deadline;
            return;
        }
        const auto start = RunDeadline::Clock::now();
        const LedCheckOutcome outcome = runLedCheck(ip, passwords, context.stop, deadline, [&] {
            // From here on a stop still turns the blinking off.
            if (context.updatesBegin)
                context.updatesBegin();
            context.console.err(QStringLiteral("%1: %2\n").arg(ip, loadText(TextId::LedMessage)));
        });
        checked.duration = std::chrono::duration_cast<std::chrono::milliseconds>(RunDeadline::Clock::now() - start);
        checked.messages = outcome.messages;
        checked.reason = Reason::None;
        if (outcome.firstLogin != 0 || outcome.secondLogin != 0) {
            checked.result = DeviceResult::Failed;
            checked.reason = outcome.passwordMissing                                   ? Reason::PasswordRequired
                             : outcome.messages.contains(TextId::WrongPassword) ? Reason::WrongPassword
                                                                                : Reason::NoAnswer;
        } else if (outcome.stopped || outcome.deadlinePassed) {
            checked.result = DeviceResult::NotDone;
            checked.reason = outcome.stopped ? Reason::Interrupted : Reason::Deadline;
        } else {
            checked.result = DeviceResult::Ok;
        }
    }

    int update()
    {
        const FirmwareSettings settings = context.loadSettings();
        // The dialog's checks: nothing unreadable and a reachability host, or no
        // device is touched. An empty FTP setting stops only a device that needs
        // a download (text 145); one that boots a stored image needs none.
        const QString notice = missingSettingsNotice(settings);
        if (!updateMayStart(settings)) {
            return refuse(context, request.json, QStringLiteral("settings"),
                          QStringLiteral("the settings do not allow an update:\n") + notice.trimmed(),
                          ExitStatus::UsageOrSettings);
        }
        if (!notice.isEmpty())
            context.console.err(notice);

        ProgressDisplay progress(context.console, context.console.errIsTerminal());
        FleetUpdateRequest fleet;
        fleet.scan = scanRequest();
        // Queries change nothing on the devices: they go at the scan's pace even
        // when updates go one at a time.
        fleet.scan.jobs = std::max(request.jobs, 4);
        fleet.jobs = request.jobs;
        fleet.dryRun = request.dryRun;
        fleet.settings = settings;
        fleet.passwords = &passwords;
        fleet.progress = &progress;
        fleet.stop = context.stop;
        fleet.updatesBegin = context.updatesBegin;
        fleet.keepAwake = context.keepAwake;

        announceListening(fleet.scan);
        const FleetUpdateOutcome outcome = updateFleet(fleet, context.macLookup);
        if (outcome.listenError != 0)
            return cannotListen(outcome.listenError);

        RunReport report = reportFor(outcome.heard, outcome.listeningCut);
        report.dryRun = request.dryRun;
        report.devices = outcome.devices;
        report.interrupted = outcome.stopped || stopRequested();
        report.deadlineReached = report.deadlineReached
                                 || std::any_of(report.devices.cbegin(), report.devices.cend(),
                                                [](const DeviceReport &d) { return d.reason == Reason::Deadline; });
        print(report, UpdateReport::summary(report.devices));
        return exitStatus(report, true);
    }

    RunReport reportFor(std::optional<int> heard, bool listeningCut) const
    {
        RunReport report;
        report.command = commandName(request.command);
        report.heard = heard;
        report.deadlineReached = listeningCut;
        return report;
    }

    void print(const RunReport &report, const QString &text)
    {
        if (report.heard == 0) {
            context.console.err(QStringLiteral("%1: no device was heard within %2 s\n")
                                    .arg(program)
                                    .arg(std::chrono::duration<double>(request.listen).count()));
        }
        if (report.deadlineReached)
            context.console.err(QStringLiteral("%1: the deadline passed: devices not started are not done\n").arg(program));
        const std::lock_guard lock(printing);
        printed = true;
        context.console.out(request.json ? QString::fromUtf8(ReportJson::document(report)) : text);
    }

    int cannotListen(int error)
    {
        const std::lock_guard lock(printing);
        printed = true;
        return listenFailure(context, request.json, error);
    }

    // On the signal's thread: the run's own document was written, or this
    // one, which lists no devices, is.
    void printEndedAtOnce()
    {
        const std::lock_guard lock(printing);
        if (printed)
            return;
        printed = true;
        RunReport report = reportFor(std::nullopt, false);
        report.dryRun = request.dryRun;
        report.interrupted = true;
        context.console.out(QString::fromUtf8(ReportJson::document(report)));
    }

    // 0 when every device ended well (for a scan: always), else 1; a stop
    // and too few devices heard count too.
    int exitStatus(const RunReport &report, bool everyDeviceCounts) const
    {
        if (report.interrupted)
            return context.interruptedStatus ? context.interruptedStatus() : ExitStatus::Interrupted;
        if (report.heard && *report.heard < request.expectMin)
            return ExitStatus::SomeFailed;
        if (report.deadlineReached)
            return ExitStatus::SomeFailed;
        const bool allWell = std::all_of(report.devices.cbegin(), report.devices.cend(),
                                         [](const DeviceReport &device) { return endedWell(device.result); });
        return allWell || !everyDeviceCounts ? ExitStatus::AllWell : ExitStatus::SomeFailed;
    }

    bool stopRequested() const { return context.stop && context.stop->load(); }

    const CliRequest &request;
    CliContext &context;
    PasswordSource &passwords;
    RunDeadline deadline;
    std::mutex printing; // one document only, from the run or from a signal
    bool printed = false;
};

} // namespace

int runCli(const QStringList &arguments, CliContext &context)
{
    const ParsedCommandLine parsed = parseCommandLine(arguments);
    if (!parsed.output.isEmpty())
        context.console.out(parsed.output);
    if (!parsed.request) {
        if (parsed.error.isEmpty())
            return parsed.exitStatus;
        return refuse(context, parsed.json, parsed.errorCode, parsed.error, parsed.exitStatus);
    }
    const CliRequest &request = *parsed.request;

    std::optional<QString> fromFile;
    if (!request.passwordFile.isEmpty()) {
        const PasswordSource::FromFile read = PasswordSource::readPasswordFile(request.passwordFile);
        if (!read.password) {
            return refuse(context, request.json, QStringLiteral("password-file"), read.problem,
                          ExitStatus::UsageOrSettings);
        }
        fromFile = read.password;
    }
    // Never a prompt for a script: only a person at a terminal is asked.
    const bool mayPrompt = !request.json && !request.noInput;
    PasswordSource passwords(fromFile, context.environmentPassword,
                             mayPrompt ? context.terminalPrompt : PasswordSource::Prompt());
    return CliRun(request, context, passwords).run();
}
