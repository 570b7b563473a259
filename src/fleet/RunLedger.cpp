// SPDX-License-Identifier: MIT
#include "fleet/RunLedger.h"

#include "channel/OutcomeWords.h"
#include "fleet/DeviceTarget.h"
#include "fleet/RunPolicy.h"
#include "ledger/Ledger.h"

#include <utility>

// Stands between a run and its ledger, so that callers need not handle a missing, read-only or
// failing one. Calls that return a result go through checked(), which first passes on the ledger's
// notices and then turns an error into a noted problem and an empty value. Reads need only a
// ledger, while writes need recording(). The first problem is kept under the lock for problem().
RunLedger::RunLedger(Ledger *runLedger, QString name, QString versionText, Warn warning, bool onlyRead)
    : ledger(runLedger), readOnly(onlyRead), program(std::move(name)), version(std::move(versionText)),
      warn(std::move(warning))
{
}

RunLedger::~RunLedger()
{
    if (ledger)
        ledger->waitForPosted();
}

std::optional<LedgerError> RunLedger::cannotRecord()
{
    if (!recording())
        return std::nullopt;
    const LedgerStatus tried = ledger->openForWriting();
    takeNotices();
    // Busy passes as able to record, and so does a ledger that was moved aside and opened anew;
    // the latter is still noted by takeNotices().
    if (tried.ok() || tried.error().kind == LedgerErrorKind::Busy)
        return std::nullopt;
    return tried.error();
}

void RunLedger::note(const QString &code, const QString &message)
{
    {
        const std::lock_guard lock(guard);
        if (first)
            return;
        first = LedgerProblem{code, message};
    }
    // Called with the lock released: a warn that asks for problem() would otherwise wait on a
    // mutex its own thread holds.
    if (warn)
        warn(LedgerProblem{code, message});
}

void RunLedger::note(const LedgerError &error)
{
    note(error.kind == LedgerErrorKind::Failed || error.kind == LedgerErrorKind::UnknownOperation
             ? QStringLiteral("write-failed")
             : QStringLiteral("unavailable"),
         error.message);
}

// Needs a ledger, which the callers have tested for. A ledger moved aside is noted as a problem
// and can take the one place there is; other notices go straight to warn, each of them, and leave
// problem() as it was.
void RunLedger::takeNotices()
{
    for (const LedgerNotice &notice : ledger->takeNotices()) {
        if (notice.kind == LedgerNotice::Kind::MovedAside)
            note(QStringLiteral("moved-aside"), notice.message);
        else if (warn)
            warn(LedgerProblem{QStringLiteral("warning"), notice.message});
    }
}

std::optional<QString> RunLedger::lastMacAt(const QString &ipAddress)
{
    if (!ledger)
        return std::nullopt;
    // A failed read and an address not on record both come out as none; only the failure leaves a
    // problem behind.
    return checked(ledger->lastMacAtAddress(ipAddress)).value_or(std::nullopt);
}

std::optional<UpdateOnRecord> RunLedger::latestUpdate(const QString &macAddress)
{
    if (!ledger || macAddress.isEmpty())
        return std::nullopt;
    return checked(ledger->latestUpdate(macAddress)).value_or(std::nullopt);
}

void RunLedger::recordSightings(const QList<DeviceSighting> &sightings)
{
    if (!recording() || sightings.isEmpty())
        return;
    // The ledger brings sighting and latest update together, the rule itself stays in RunPolicy.
    checked(ledger->recordSightings(sightings, [](const DeviceSighting &sighting, const UpdateOnRecord &latest) {
        return RunPolicy::laterVerification(latest, sighting.version, QDateTime::currentDateTimeUtc());
    }));
}

void RunLedger::recordEnded(const QList<EndedOperation> &operations)
{
    if (!recording() || operations.isEmpty())
        return;
    checked(ledger->recordEndedOperations(operations));
}

OperationStart RunLedger::startOf(Operation operation, bool dryRun, const DeviceReport &device) const
{
    OperationStart start;
    start.kind = OutcomeWords::kindOf(operation, dryRun);
    start.started = QDateTime::currentDateTimeUtc();
    start.programName = program;
    start.programVersion = version;
    start.macAddress = device.macAddress;
    start.ipAddress = device.ipAddress;
    start.name = device.name;
    start.versionBefore = device.version;
    return start;
}

void RunLedger::post(std::function<void()> job)
{
    if (recording())
        ledger->post(std::move(job));
}

std::optional<LedgerProblem> RunLedger::problem() const
{
    const std::lock_guard lock(guard);
    return first;
}

QList<DeviceSighting> sightingsOf(const QList<DeviceReport> &devices)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<DeviceSighting> sightings;
    for (const DeviceReport &device : devices) {
        // The IP address is required as well: a device without one is left out.
        if (!device.macAddress.isEmpty() && !device.ipAddress.isEmpty())
            sightings.append({device.macAddress, device.name, device.ipAddress, device.version,
                              OutcomeWords::of(device.accessMode), now, device.macConfirmed});
    }
    return sightings;
}

void noteIdentityChange(RunLedger &ledger, DeviceReport &device)
{
    // Only a device asked for by something other than its MAC address can turn out to be another
    // module; one named by MAC address is the same module wherever it answers.
    if (device.target.isEmpty() || DeviceTarget::isMacAddress(device.target) || device.macAddress.isEmpty())
        return;
    const std::optional<QString> before = ledger.lastMacAt(device.ipAddress);
    if (before && *before != device.macAddress)
        device.previousMacAddress = *before;
}
