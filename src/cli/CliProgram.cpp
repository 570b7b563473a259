// SPDX-License-Identifier: MIT
#include "cli/CliProgram.h"

#include "channel/ProtocolTiming.h"
#include "channel/TextId.h"
#include "channel/TextTable.h"
#include "cli/CommandLine.h"
#include "cli/Console.h"
#include "cli/ExitStatus.h"
#include "cli/LedgerCommands.h"
#include "cli/ProgramName.h"
#include "cli/ProgressDisplay.h"
#include "cli/Refusal.h"
#include "cli/ReportJson.h"
#include "cli/ScanReport.h"
#include "cli/UpdateReport.h"
#include "fleet/DeviceTarget.h"
#include "fleet/RunLedger.h"
#include "fleet/FleetLed.h"
#include "fleet/FleetQuery.h"
#include "fleet/FleetUpdate.h"
#include "fleet/RunFrame.h"
#include "fleet/RunPolicy.h"
#include "system/SleepInhibitor.h"

#include <QString>

#include <cerrno>
#include <cstring>
#include <utility>

CliContext::CliContext(Console &out)
    : console(out), keepAwake([] {
          return std::make_shared<SleepInhibitor>(programNameText(),
                                                  QStringLiteral("A firmware update of TAMSEL devices is running"));
      })
{
}

QString CliContext::ledgerPathFor(const CliRequest &request) const
{
    return request.ledgerPath.isEmpty() ? ledgerPath : request.ledgerPath;
}

namespace {

// A listener that could not start: the port taken (3) or some other failure (4).
int listenFailure(Console &console, bool json, int error)
{
    if (error == EADDRINUSE) {
        return refuse(console, json, QStringLiteral("port-in-use"),
                      QStringLiteral("UDP port %1, where devices announce themselves, is in use: is another "
                                     "program, e.g. the TAMSEL Firmup Utility dialog, listening?")
                          .arg(timing().announcementPort),
                      ExitStatus::PortInUse);
    }
    return refuse(console, json, QStringLiteral("listen-failed"),
                  QStringLiteral("cannot listen for announcements on UDP port %1: %2")
                      .arg(QString::number(timing().announcementPort), QString::fromLocal8Bit(std::strerror(error))),
                  ExitStatus::ListenFailed);
}

// The run's ledger: the one --ledger names or the default one; none with --no-ledger.
std::unique_ptr<Ledger> openLedger(const CliRequest &request, const CliContext &context, LedgerOptions options)
{
    if (request.noLedger)
        return {};
    // Each of these commands writes the ledger unless it is read only: an
    // empty file is the new ledger that its first write makes.
    options.emptyIsNew = !options.readOnly;
    return std::make_unique<Ledger>(context.ledgerPathFor(request), context.ledgerTiming, options);
}

class CliRun {
public:
    CliRun(const CliRequest &asked, CliContext &around, PasswordSource &passwordSource)
        : request(asked), context(around), passwords(passwordSource),
          ledgerChoice(ledgerOptionsFor(asked, around.loadSettings())),
          ledger(openLedger(asked, around, ledgerChoice.options)),
          runLedger(
              ledger.get(), programNameText(), QStringLiteral(TAMSEL_VERSION),
              [this](const LedgerProblem &problem) { warnOf(problem); },
              asked.ledgerReadOnly)
    {
        if (!ledgerChoice.problem.isEmpty())
            context.console.err(QStringLiteral("%1: warning: %2; the ledger keeps its operations %3 days\n")
                                    .arg(programNameText(), ledgerChoice.problem)
                                    .arg(ledgerChoice.options.retention.count()));
        if (request.timeout)
            deadline = RunDeadline(context.clock() + *request.timeout, context.clock);
        // A script reads one document whatever happens: one that says so when
        // a signal ends the run before its own.
        if (request.json && context.setFinalDocument)
            context.setFinalDocument([this] { return documentEndedAtOnce(); });
    }

    ~CliRun()
    {
        if (request.json && context.setFinalDocument)
            context.setFinalDocument({});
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
        case CliCommand::History:
        case CliCommand::Devices:
        case CliCommand::Forget:
            break;
        }
        return ExitStatus::UsageOrSettings;
    }

private:
    // A real update changes no module off the record; anything else goes on
    // without the ledger when it fails.
    bool changesModules() const { return request.command == CliCommand::Update && !request.dryRun; }

    void warnOf(const LedgerProblem &problem) const
    {
        QString line = QStringLiteral("%1: ledger: %2").arg(programNameText(), problem.message);
        if (!problem.keepsLedger())
            line += changesModules() ? QStringLiteral("; no module is changed off the record")
                                     : QStringLiteral("; going on without it");
        context.console.err(line + u'\n');
    }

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
        const bool early = listeningEndsEarly(scan.targets);
        context.console.err(loadText(early ? TextId::ListeningForUpTo : TextId::ListeningFor).arg(duration) + u'\n');
    }

    int scanOrQuery()
    {
        FleetScanRequest scan = scanRequest();
        scan.scope = QueryScope::Every;
        scan.queryUnheard = request.command == CliCommand::Query;
        announceListening(scan);
        const RunReport report = queryFleet(scan, context.macLookup, frame);
        if (report.listenError != 0)
            return cannotListen(report.listenError);
        print(report, ScanReport::table(report.devices));
        // A scan asks for no device in particular; a query for each one named.
        return exitStatus(report, request.command == CliCommand::Query);
    }

    int led()
    {
        FleetLedRequest led;
        led.scan = scanRequest();
        led.jobs = request.jobs;
        led.dryRun = request.dryRun;
        led.passwords = &passwords;
        led.stop = context.stop;
        led.timing = context.fleetTiming;
        led.blinking = [this](const QString &ip) {
            // From here on a stop still turns the blinking off.
            if (context.updatesBegin)
                context.updatesBegin();
            context.console.err(QStringLiteral("%1: %2\n").arg(ip, loadText(TextId::LedMessage)));
        };
        // An address needs no announcement; a MAC address is matched to a device heard.
        if (DeviceTarget::namesMacAddress(request.targets))
            announceListening(led.scan);
        const RunReport report = checkLedOfFleet(led, context.macLookup, frame);
        if (report.listenError != 0)
            return cannotListen(report.listenError);
        print(report, UpdateReport::summary(report));
        return exitStatus(report, true);
    }

    int update()
    {
        const FirmwareSettings settings = context.loadSettings();
        // The dialog's checks: nothing unreadable and a reachability host, or no
        // device is touched. An empty FTP setting stops only a device that needs
        // a download (text 145); one that boots a stored image needs none.
        const QString notice = missingSettingsNotice(settings);
        if (!updateMayStart(settings)) {
            if (!claimTheDocument())
                return ExitStatus::UsageOrSettings;
            return refuse(context.console, request.json, QStringLiteral("settings"),
                          QStringLiteral("the settings do not allow an update:\n") + notice.trimmed(),
                          ExitStatus::UsageOrSettings);
        }
        if (!notice.isEmpty())
            context.console.err(notice);
        if (changesModules()) {
            if (const std::optional<LedgerError> unusable = runLedger.cannotRecord()) {
                if (!claimTheDocument())
                    return ExitStatus::LedgerUnusable;
                return refuse(context.console, request.json, QStringLiteral("ledger"),
                              QStringLiteral("%1; no module is changed off the record (--no-ledger updates without "
                                             "one)")
                                  .arg(unusable->message),
                              ExitStatus::LedgerUnusable);
            }
        }

        ProgressDisplay progress(context.console);
        FleetUpdateRequest fleet;
        fleet.scan = scanRequest();
        fleet.scan.jobs = FleetLimits::queryJobsOfUpdate(request.jobs);
        fleet.jobs = request.jobs;
        fleet.dryRun = request.dryRun;
        fleet.timing = context.fleetTiming;
        fleet.verifyWait = request.verifyWait.value_or(context.fleetTiming.verificationWait);
        fleet.canary = request.canary;
        fleet.maxFailures = request.maxFailures;
        fleet.force = request.force;
        fleet.settings = settings;
        fleet.passwords = &passwords;
        fleet.progress = &progress;
        fleet.stop = context.stop;
        fleet.updatesBegin = context.updatesBegin;
        fleet.keepAwake = context.keepAwake;

        announceListening(fleet.scan);
        const RunReport report = updateFleet(fleet, context.macLookup, frame);
        progress.end();
        if (report.listenError != 0)
            return cannotListen(report.listenError);
        print(report, UpdateReport::summary(report));
        return exitStatus(report, true);
    }

    void print(const RunReport &report, const QString &text)
    {
        if (report.heardCount == 0) {
            context.console.err(QStringLiteral("%1: %2\n").arg(
                programNameText(),
                loadText(TextId::NoDeviceHeard)
                    .arg(QString::number(std::chrono::duration<double>(request.listen).count()))));
        }
        if (report.deadlineReached)
            context.console.err(QStringLiteral("%1: %2\n").arg(programNameText(), loadText(TextId::DeadlinePassed)));
        if (report.verificationPortError != 0)
            context.console.err(QStringLiteral("%1: the updated modules could not be watched: UDP port %2: %3\n")
                                    .arg(programNameText(), QString::number(timing().announcementPort),
                                         QString::fromLocal8Bit(std::strerror(report.verificationPortError))));
        if (!claimTheDocument())
            return;
        context.console.out(request.json ? QString::fromUtf8(ReportJson::document(commandWord(request.command), report))
                                         : text);
    }

    int cannotListen(int error)
    {
        if (!claimTheDocument())
            return error == EADDRINUSE ? ExitStatus::PortInUse : ExitStatus::ListenFailed;
        return listenFailure(context.console, request.json, error);
    }

    // One document per run, whatever happens: the run's report or refusal, or
    // the one that a signal leaves when it ends the run at once. Whoever
    // claims it first writes it; the other writes none.
    bool claimTheDocument() { return !printed.exchange(true); }

    // On the signal's thread, which writes it: none when the run's own
    // document was claimed, else the frame's, which lists no devices.
    QByteArray documentEndedAtOnce()
    {
        if (!claimTheDocument())
            return {};
        return ReportJson::document(commandWord(request.command), frame.endedAtOnce());
    }

    // The run's verdict (RunPolicy) as an exit status; a stop gives its signal's.
    int exitStatus(const RunReport &report, bool everyDeviceCounts) const
    {
        switch (RunPolicy::verdict(report, {everyDeviceCounts, request.expectMin})) {
        case RunPolicy::Verdict::AllWell:
            return ExitStatus::AllWell;
        case RunPolicy::Verdict::SomeFailed:
            return ExitStatus::SomeFailed;
        case RunPolicy::Verdict::Interrupted:
            return context.interruptedStatus ? context.interruptedStatus() : ExitStatus::Interrupted;
        }
        return ExitStatus::SomeFailed;
    }

    const CliRequest &request;
    CliContext &context;
    PasswordSource &passwords;
    RunDeadline deadline;
    const RunLedgerOptions ledgerChoice; // what this command may do with the ledger
    std::unique_ptr<Ledger> ledger;
    RunLedger runLedger;
    RunFrame frame{context.stop, runLedger, request.dryRun}; // the fleet command's, opened as it begins
    std::atomic<bool> printed{false}; // see claimTheDocument()
};

// The run's status, or 5 when its report did not reach standard output
// (which 2 to 4 and a signal's status say more than); standard error says
// why, if it can.
int statusAfterOutput(int status, Console &console)
{
    const QString problem = console.outError();
    if (problem.isEmpty())
        return status;
    console.err(QStringLiteral("%1: the report could not be written to standard output: %2\n")
                    .arg(programNameText(), problem));
    return status == ExitStatus::AllWell || status == ExitStatus::SomeFailed ? ExitStatus::OutputFailed : status;
}

int runCommandLine(const QStringList &arguments, CliContext &context)
{
    const ParsedCommandLine parsed = parseCommandLine(arguments);
    if (!parsed.output.isEmpty())
        context.console.out(parsed.output);
    if (!parsed.request) {
        if (parsed.error.isEmpty())
            return parsed.exitStatus;
        return refuse(context.console, parsed.json, parsed.errorCode, parsed.error, parsed.exitStatus);
    }
    const CliRequest &request = *parsed.request;
    if (isLedgerCommand(request.command))
        return runLedgerCommand(request, context);

    std::optional<QString> fromFile;
    if (!request.passwordFile.isEmpty()) {
        PasswordSource::FromFile read = PasswordSource::readPasswordFile(request.passwordFile);
        if (!read.password) {
            return refuse(context.console, request.json, QStringLiteral("password-file"), read.problem,
                          ExitStatus::UsageOrSettings);
        }
        if (!read.warning.isEmpty())
            context.console.err(QStringLiteral("%1: warning: %2\n").arg(programNameText(), read.warning));
        fromFile = std::move(read.password);
    }
    // Never a prompt for a script: only a person at a terminal is asked. The
    // passwords are handed over, so that the source holds their last copies.
    const bool mayPrompt = !request.json && !request.noInput;
    PasswordSource passwords(std::move(fromFile), std::exchange(context.environmentPassword, std::nullopt),
                             mayPrompt ? context.terminalPrompt : PasswordSource::Prompt());
    return CliRun(request, context, passwords).run();
}

} // namespace

int runCli(const QStringList &arguments, CliContext &context)
{
    return statusAfterOutput(runCommandLine(arguments, context), context.console);
}
