// SPDX-License-Identifier: MIT
#include "fleet/FleetLedger.h"

#include "channel/OutcomeWords.h"
#include "fleet/DeviceTarget.h"
#include "fleet/RunPolicy.h"
#include "ledger/Ledger.h"
#include "ledger/OutcomeRecord.h"

#include <utility>

// The ledger is neither owned nor deleted here and must outlive this object. It may be null: the
// methods that read or record then return at once, with none or 0 where they give a value.
FleetLedger::FleetLedger(Ledger *fleetLedger, QString programName, QString programVersion, Warn warning)
    : ledger(fleetLedger), program(std::move(programName)), version(std::move(programVersion)),
      warn(std::move(warning))
{
}

// Testing and setting `first` under one lock lets a single caller through, even when several jobs
// fail together; later problems are neither kept nor said. The lock is released before warn()
// runs, so a slow warning holds up no other thread and may itself call problem().
void FleetLedger::note(const QString &code, const QString &message)
{
    {
        const std::lock_guard lock(guard);
        if (first)
            return;
        first = LedgerProblem{code, message};
    }
    if (warn)
        warn(message);
}

void FleetLedger::takeNotices()
{
    for (const QString &notice : ledger->takeNotices())
        note(QStringLiteral("moved-aside"), notice);
}

// Takes the result of a ledger call already made and turns a failure into none plus a note.
// Notices are taken first, so a file moved aside during the call is noted ahead of the call's own
// error.
template <typename T> std::optional<T> FleetLedger::checked(const auto &result)
{
    takeNotices();
    if (result.ok())
        return result.value();
    const LedgerError &error = result.error();
    note(error.kind == LedgerErrorKind::Failed || error.kind == LedgerErrorKind::UnknownOperation
             ? QStringLiteral("write-failed")
             : QStringLiteral("unavailable"),
         error.message);
    return std::nullopt;
}

std::optional<QString> FleetLedger::lastMacAt(const QString &ipAddress)
{
    if (!ledger)
        return std::nullopt;
    // Two optionals are nested here: the outer is none when the ledger failed, the inner when it
    // knows no module at this address. Both become none for the caller; only problem() tells of
    // the failure.
    return checked<std::optional<QString>>(ledger->lastMacAtAddress(ipAddress)).value_or(std::nullopt);
}

std::optional<UpdateOnRecord> FleetLedger::latestUpdate(const QString &macAddress)
{
    if (!ledger || macAddress.isEmpty())
        return std::nullopt;
    return checked<std::optional<UpdateOnRecord>>(ledger->latestUpdate(macAddress)).value_or(std::nullopt);
}

void FleetLedger::recordSightings(const QList<DeviceReport> &devices)
{
    if (!ledger)
        return;
    // One time serves all sightings and the rule below, so the records of one run agree.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<DeviceSighting> sightings;
    for (const DeviceReport &device : devices) {
        // A sighting needs both addresses. A MAC address the module did not name itself is
        // recorded too, with macConfirmed telling the difference.
        if (!device.macAddress.isEmpty() && !device.ipAddress.isEmpty())
            sightings.append({device.macAddress, device.name, device.ipAddress, device.version,
                              OutcomeWords::of(device.accessMode), now, device.macConfirmed});
    }
    if (sightings.isEmpty())
        return;
    // The rule is handed in as a callback because the latest update it judges comes from the
    // ledger; it compares that with the version seen now.
    checked<std::monostate>(ledger->recordSightings(
        sightings, [now](const DeviceSighting &sighting, const UpdateOnRecord &latest) {
            return RunPolicy::laterVerification(latest, sighting.version, now);
        }));
}

namespace {
// Copies the device as known at this moment, so versionBefore is the version announced before the
// operation. A dry run gets the same kind whatever the operation.
OperationStart startOf(Operation operation, bool dryRun, const DeviceReport &device, const QString &program,
                       const QString &version)
{
    OperationStart start;
    start.kind = dryRun ? QStringLiteral("dry-run") : OutcomeWords::of(operation);
    start.started = QDateTime::currentDateTimeUtc();
    start.programName = program;
    start.programVersion = version;
    start.macAddress = device.macAddress;
    start.ipAddress = device.ipAddress;
    start.name = device.name;
    start.versionBefore = device.version;
    return start;
}

OperationEnd endOf(const DeviceReport &device, std::optional<Verification> verification)
{
    OperationEnd end = operationEnd(device.outcome, device.duration.count());
    if (verification)
        end.verification = OutcomeWords::of(*verification);
    // A module may name itself only during the operation, after its start was recorded, as in
    // DeviceUpdateJob::keptBackOnRecord(). The end therefore carries the MAC address again, but
    // only a confirmed one.
    if (device.macConfirmed)
        end.macAddress = device.macAddress;
    return end;
}
} // namespace

// Gives 0 both without a ledger and after a failed write. complete() and verified() do nothing for
// 0, so a caller can pass the id on without testing it.
qint64 FleetLedger::begin(Operation operation, bool dryRun, const DeviceReport &device)
{
    if (!ledger)
        return 0;
    return checked<qint64>(ledger->beginOperation(startOf(operation, dryRun, device, program, version))).value_or(0);
}

void FleetLedger::recordEnded(Operation operation, bool dryRun, const QList<DeviceReport> &devices)
{
    if (!ledger || devices.isEmpty())
        return;
    QList<EndedOperation> operations;
    // Start and end are made together, so the start time is that of this call, not of the
    // decision. No watch follows, hence NotChecked at once.
    for (const DeviceReport &device : devices)
        operations.append({startOf(operation, dryRun, device, program, version), endOf(device, Verification::NotChecked)});
    checked<std::monostate>(ledger->recordEndedOperations(operations));
}

void FleetLedger::complete(qint64 id, const DeviceReport &device, std::optional<Verification> verification)
{
    if (!ledger || id == 0)
        return;
    checked<std::monostate>(ledger->completeOperation(id, endOf(device, verification)));
}

void FleetLedger::verified(qint64 id, Verification verification, const QString &versionAfter)
{
    if (!ledger || id == 0)
        return;
    VerificationRecord verified;
    verified.id = id;
    verified.verification = OutcomeWords::of(verification);
    verified.versionAfter = versionAfter;
    // A verdict of NotChecked comes from no watch, so none is named as its source.
    if (verification != Verification::NotChecked)
        verified.verifiedBy = OutcomeWords::of(VerifiedBy::Watch);
    checked<std::monostate>(ledger->recordVerification(verified));
}

std::optional<LedgerProblem> FleetLedger::problem() const
{
    const std::lock_guard lock(guard);
    return first;
}

// Applies to targets named by IP address, since a MAC address already names the module itself. If
// the ledger last saw module A at the address and B is there now, A is kept in the report. Call it
// before the run's recordSightings(), or B would be compared with itself.
void noteIdentityChange(FleetLedger &ledger, DeviceReport &device)
{
    if (device.target.isEmpty() || DeviceTarget::isMacAddress(device.target) || device.macAddress.isEmpty())
        return;
    const std::optional<QString> before = ledger.lastMacAt(device.ipAddress);
    if (before && *before != device.macAddress)
        device.previousMacAddress = *before;
}
