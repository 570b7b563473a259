// SPDX-License-Identifier: MIT
#include "cli/CliProgram.h"

#include "channel/ProtocolTiming.h"
#include "channel/TextTable.h"
#include "cli/CommandLine.h"
#include "cli/Console.h"
#include "cli/ExitStatus.h"
#include "cli/FleetScan.h"
#include "cli/FleetUpdate.h"
#include "cli/LedCheck.h"
#include "cli/ProgressDisplay.h"
#include "cli/ScanReport.h"
#include "cli/UpdateReport.h"

#include <QString>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

const QString program = QStringLiteral("tamsel-firmup-cli");

bool stopRequested(const CliContext &context)
{
    return context.stop && context.stop->load();
}

// A listener that could not start: the port taken (3) or some other failure (1).
int listenFailure(CliContext &context, int error)
{
    if (error == EADDRINUSE) {
        context.console.err(QStringLiteral("%1: UDP port %2, where devices announce themselves, is in use: "
                                           "is another program, e.g. the TAMSEL Firmup Utility dialog, listening?\n")
                                .arg(program)
                                .arg(timing().announcementPort));
        return ExitStatus::PortInUse;
    }
    context.console.err(QStringLiteral("%1: cannot listen for announcements on UDP port %2: %3\n")
                            .arg(program)
                            .arg(timing().announcementPort)
                            .arg(QString::fromLocal8Bit(std::strerror(error))));
    return ExitStatus::SomeFailed;
}

// Named devices end the listening early, once all of them were heard.
QString listeningNote(const CliRequest &request)
{
    const QString duration = QString::number(std::chrono::duration<double>(request.listen).count());
    return request.addresses.isEmpty()
               ? QStringLiteral("Listening for announcements for %1 s...\n").arg(duration)
               : QStringLiteral("Listening for announcements for up to %1 s...\n").arg(duration);
}

FleetScanRequest scanRequestOf(const CliRequest &request)
{
    FleetScanRequest scan;
    scan.addresses = request.addresses;
    scan.listen = request.listen;
    scan.maxDevices = request.maxDevices;
    scan.jobs = request.jobs;
    return scan;
}

int scanOrQuery(const CliRequest &request, CliContext &context)
{
    context.console.err(listeningNote(request));
    const FleetScanResult scanned = scanFleet(scanRequestOf(request), context.macLookup);
    if (scanned.listenError != 0)
        return listenFailure(context, scanned.listenError);

    if (request.json)
        context.console.out(QString::fromUtf8(ScanReport::json(scanned.devices)));
    else
        context.console.out(ScanReport::table(scanned.devices));

    // A scan asks for no device in particular; a query for each one named.
    const bool allAnswered = std::all_of(scanned.devices.cbegin(), scanned.devices.cend(),
                                         [](const FleetDevice &device) { return device.query.entry.has_value(); });
    return request.command == CliCommand::Query && !allAnswered ? ExitStatus::SomeFailed : ExitStatus::AllWell;
}

int led(const CliRequest &request, CliContext &context, PasswordSource &passwords)
{
    const QString ip = request.addresses.first();
    const LedCheckOutcome outcome = runLedCheck(ip, passwords, context.stop, [&] {
        // From here on a Ctrl+C still turns the blinking off.
        if (context.updatesBegin)
            context.updatesBegin();
        context.console.err(QStringLiteral("%1: %2\n").arg(ip, loadText(TextId::LedMessage)));
    });
    for (const int number : outcome.messages)
        context.console.err(QStringLiteral("%1: [%2] %3\n").arg(ip).arg(number).arg(loadText(number)));
    if (outcome.firstLogin != 0) {
        context.console.err(QStringLiteral("%1: the LED check could not log in (status %2)\n").arg(ip).arg(outcome.firstLogin));
        return ExitStatus::SomeFailed;
    }
    if (outcome.secondLogin != 0) {
        context.console.err(QStringLiteral("%1: could not log in again to end the blinking (status %2)\n")
                                .arg(ip)
                                .arg(outcome.secondLogin));
        return ExitStatus::SomeFailed;
    }
    return outcome.stopped ? ExitStatus::Interrupted : ExitStatus::AllWell;
}

int update(const CliRequest &request, CliContext &context, PasswordSource &passwords)
{
    const FirmwareSettings settings = context.loadSettings();
    // The dialog's checks: nothing unreadable and a reachability host, or no
    // device is touched. An empty FTP setting stops only a device that needs
    // a download (text 145); one that boots a stored image needs none.
    const QString notice = missingSettingsNotice(settings);
    if (!updateMayStart(settings)) {
        context.console.err(QStringLiteral("%1: the settings do not allow an update:\n").arg(program) + notice);
        return ExitStatus::UsageOrSettings;
    }
    if (!notice.isEmpty())
        context.console.err(notice);

    ProgressDisplay progress(context.console, context.console.errIsTerminal());
    FleetUpdateRequest fleet;
    fleet.scan = scanRequestOf(request);
    // Queries change nothing on the devices: they go at the scan's pace even
    // when updates go one at a time.
    fleet.scan.jobs = std::max(request.jobs, 4);
    fleet.jobs = request.jobs;
    fleet.settings = settings;
    fleet.passwords = &passwords;
    fleet.progress = &progress;
    fleet.stop = context.stop;
    fleet.updatesBegin = context.updatesBegin;

    context.console.err(listeningNote(request));
    const FleetUpdateOutcome outcome = updateFleet(fleet, context.macLookup);
    if (outcome.listenError != 0)
        return listenFailure(context, outcome.listenError);

    if (request.json)
        context.console.out(QString::fromUtf8(UpdateReport::json(outcome.devices, outcome.stopped)));
    else
        context.console.out(UpdateReport::summary(outcome.devices));

    if (outcome.stopped || stopRequested(context))
        return ExitStatus::Interrupted;
    const bool allWell = std::all_of(outcome.devices.cbegin(), outcome.devices.cend(), [](const DeviceUpdateReport &d) {
        return d.result == UpdateResult::Updated || d.result == UpdateResult::UpToDate;
    });
    return allWell ? ExitStatus::AllWell : ExitStatus::SomeFailed;
}

} // namespace

int runCli(const QStringList &arguments, CliContext &context)
{
    const ParsedCommandLine parsed = parseCommandLine(arguments);
    if (!parsed.output.isEmpty())
        context.console.out(parsed.output);
    if (!parsed.error.isEmpty())
        context.console.err(parsed.error);
    if (!parsed.request)
        return parsed.exitStatus;
    const CliRequest &request = *parsed.request;

    std::optional<QString> fromFile;
    if (!request.passwordFile.isEmpty()) {
        fromFile = PasswordSource::readPasswordFile(request.passwordFile);
        if (!fromFile) {
            context.console.err(QStringLiteral("%1: cannot read the password file %2\n").arg(program, request.passwordFile));
            return ExitStatus::UsageOrSettings;
        }
    }
    PasswordSource passwords(fromFile, context.environmentPassword, context.terminalPrompt);

    switch (request.command) {
    case CliCommand::Scan:
    case CliCommand::Query:
        return scanOrQuery(request, context);
    case CliCommand::Led:
        return led(request, context, passwords);
    case CliCommand::Update:
        return update(request, context, passwords);
    }
    return ExitStatus::UsageOrSettings;
}
