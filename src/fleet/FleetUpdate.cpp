// SPDX-License-Identifier: MIT
#include "fleet/FleetUpdate.h"

#include "channel/CommandChannel.h"
#include "fleet/DeviceOwner.h"
#include "fleet/DeviceTarget.h"
#include "fleet/FleetLedger.h"
#include "fleet/ParallelJobs.h"
#include "fleet/UpdateProgress.h"
#include "fleet/UpdateVerifier.h"
#include "update/FirmwareUpdate.h"
#include "update/VersionGate.h"

#include <QHash>

#include <algorithm>

namespace {

using Clock = std::chrono::steady_clock;

OperationOutcome settled(Operation operation, Result result, ReasonCode reason)
{
    OperationOutcome outcome;
    outcome.operation = operation;
    outcome.result = result;
    outcome.reason = reason;
    return outcome;
}

// How a device ends that the update will not touch; none for a device to update.
std::optional<OperationOutcome> endedBeforeUpdate(const FleetDevice &device)
{
    if (device.deadlineMissed && !device.queried)
        return settled(Operation::Update, Result::NotDone, ReasonCode::Deadline);
    if (!device.found() || !device.announced)
        return settled(Operation::Update, Result::NotFound, ReasonCode::NotFound);
    switch (versionStanding(device.version)) {
    case VersionStanding::Updatable:
        break;
    case VersionStanding::Newer:
        return settled(Operation::Update, Result::UpToDate, ReasonCode::None);
    case VersionStanding::Older:
        return settled(Operation::Update, Result::NotApplicable, ReasonCode::None);
    case VersionStanding::Unknown:
        return settled(Operation::Update, Result::NotApplicable, ReasonCode::VersionUnknown);
    }
    // The query's own failure: the update never began.
    if (!device.queried)
        return settled(Operation::Query, Result::Failed, ReasonCode::NoAnswer);
    if (device.query.outcome.result == Result::Failed)
        return device.query.outcome;
    if (!device.updatable()) // ad-hoc: the internet access check refuses it without a word to the module
        return settled(Operation::Update, Result::Refused, ReasonCode::AdHoc);
    return std::nullopt;
}

// One update run over the devices a scan found.
class UpdateRun {
public:
    UpdateRun(const FleetUpdateRequest &asked, const MacAddressLookup &lookup)
        : request(asked), macLookup(lookup), ledger(asked.ledger ? *asked.ledger : noLedger)
    {
    }

    RunReport run()
    {
        FleetScanRequest scanRequest = request.scan;
        scanRequest.scope = QueryScope::UpdatableVersion; // no connection to a device it will not update
        scanned = scanFleet(scanRequest, macLookup);
        report.dryRun = request.dryRun;
        report.listenError = scanned.listenError;
        report.heardCount = scanned.heardCount;
        report.rollout.canary = request.canary;
        report.rollout.maxFailures = request.maxFailures;
        if (scanned.listenError != 0)
            return report;

        settleBeforeUpdate();
        ledger.recordSightings(report.devices);
        operationIds = QList<qint64>(report.devices.size(), 0);
        if (!toUpdate.isEmpty())
            updateAll();
        if (verifier) {
            verifier->waitForAll();
            for (const qsizetype index : std::as_const(toUpdate)) {
                const UpdateVerifier::Verdict verdict = verifier->verdict(report.devices.at(index).ipAddress);
                report.devices[index].verification = verdict.verification;
                report.devices[index].versionAfter = verdict.versionAfter;
            }
            report.verificationPortError = verifier->portError();
        }
        // Every device of an update has a verification, most of them none to speak of.
        for (DeviceReport &device : report.devices)
            device.verification = device.verification.value_or(Verification::NotChecked);
        report.interrupted = stopRequested();
        report.deadlineReached = scanned.listeningCut || report.someDeviceMissedTheDeadline();
        report.ledgerProblem = ledger.problem();
        return report;
    }

private:
    bool stopRequested() const { return request.stop && request.stop->load(); }

    void settleBeforeUpdate()
    {
        for (qsizetype index = 0; index < scanned.devices.size(); ++index) {
            const FleetDevice &device = scanned.devices.at(index);
            DeviceReport reported = reportOf(device);
            noteIdentityChange(ledger, reported);
            if (std::optional<OperationOutcome> ended = endedBeforeUpdate(device)) {
                reported.outcome = *ended;
            } else if (const std::optional<QDateTime> pending = pendingRestart(device)) {
                reported.outcome = settled(Operation::Update, Result::RestartPending, ReasonCode::None);
                reported.pendingSince = *pending;
            } else {
                toUpdate.append(index);
            }
            report.devices.append(reported);
        }
    }

    // A module whose own "get mac" named it, on record as updated and waiting
    // for its restart, is not updated again unless forced.
    std::optional<QDateTime> pendingRestart(const FleetDevice &device)
    {
        if (request.force || !device.macConfirmed())
            return std::nullopt;
        return ledger.pendingRestart(device.macAddress);
    }

    void updateAll()
    {
        QStringList addresses;
        for (const qsizetype index : std::as_const(toUpdate)) {
            addresses.append(scanned.devices.at(index).ipAddress);
            indexOfAddress.insert(scanned.devices.at(index).ipAddress, index);
        }
        if (request.progress)
            request.progress->setDevices(addresses);
        std::shared_ptr<void> awake;
        if (!request.dryRun) {
            if (request.keepAwake)
                awake = request.keepAwake();
            if (request.updatesBegin)
                request.updatesBegin();
            if (request.verifyWait.count() > 0)
                verifier.emplace(request.verifyWait, request.stop,
                                 [this](const QString &ip, const UpdateVerifier::Verdict &verdict) {
                                     watchEnded(ip, verdict);
                                 });
        }
        started = QList<bool>(toUpdate.size(), false);
        // Detached once, before the threads share them: each job writes its own elements.
        startedFlags = started.data();
        reports = report.devices.data();
        ids = operationIds.data();

        qsizetype first = 0;
        if (request.canary) {
            const qsizetype canaries = std::min<qsizetype>(*request.canary, toUpdate.size());
            updateBatch(0, canaries);
            if (verifier)
                verifier->waitFor(addresses.mid(0, canaries));
            // A canary kept from starting by a stop or the deadline decides nothing.
            const bool allStarted = std::all_of(started.cbegin(), started.cbegin() + canaries, [](bool s) { return s; });
            if (allStarted && !canariesEndedWell(canaries))
                halt.store(RolloutHalt::CanaryFailed);
            first = canaries;
        }
        updateBatch(first, toUpdate.size());
        awake.reset();

        for (qsizetype job = 0; job < toUpdate.size(); ++job) {
            if (started.at(job))
                continue;
            const ReasonCode reason = stopRequested()                  ? ReasonCode::Interrupted
                                  : halt.load() != RolloutHalt::None ? ReasonCode::RolloutHalted
                                                                    : ReasonCode::Deadline;
            report.devices[toUpdate.at(job)].outcome = settled(Operation::Update, Result::NotDone, reason);
        }
        report.rollout.halt = halt.load();
    }

    bool canariesEndedWell(qsizetype canaries) const
    {
        for (qsizetype job = 0; job < canaries; ++job) {
            const DeviceReport &canary = report.devices.at(toUpdate.at(job));
            const Result well = request.dryRun ? Result::WouldUpdate : Result::Updated;
            if (canary.outcome.result != well)
                return false;
            if (verifier && verificationFailed(verifier->verdict(canary.ipAddress).verification))
                return false;
        }
        return true;
    }

    // The jobs from..to of toUpdate, up to request.jobs at once.
    void updateBatch(qsizetype from, qsizetype to)
    {
        if (from >= to)
            return;
        runInParallel(
            static_cast<int>(to - from), request.jobs, [&](int job) { updateOne(from + job); },
            [&] { return startsNoMore(); });
    }

    bool startsNoMore()
    {
        if (request.maxFailures && failures.load() >= *request.maxFailures) {
            RolloutHalt none = RolloutHalt::None;
            halt.compare_exchange_strong(none, RolloutHalt::MaxFailures);
        }
        return stopRequested() || request.scan.deadline.passed() || halt.load() != RolloutHalt::None;
    }

    void updateOne(qsizetype job)
    {
        startedFlags[job] = true;
        const qsizetype index = toUpdate.at(job);
        const FleetDevice &device = scanned.devices.at(index);
        DeviceReport &reported = reports[index];
        const auto progress = [&](int position) {
            if (request.progress)
                request.progress->report(device.ipAddress, position);
        };
        progress(0);
        const Clock::time_point start = Clock::now();
        ids[index] = ledger.begin(Operation::Update, request.dryRun, reported);
        CommandChannel channel;
        const QString expectedMac = DeviceTarget::isMacAddress(device.target) ? device.target : QString();
        DeviceOwner owner(device.ipAddress, device.accessMode(), request.passwords, expectedMac,
                          {request.stop, request.scan.deadline, request.dryRun}, progress);
        if (verifier) {
            owner.setUpdateTaken([this, &device] {
                verifier->watch(device.ipAddress);
                if (request.progress)
                    request.progress->watching(device.ipAddress);
            });
        }
        reported.outcome = updateFirmware(owner, channel, request.settings);
        reported.duration += std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
        // A module that took its update is watched, and its watch records the
        // verification; any other has none to wait for.
        const bool watched = verifier && reported.outcome.result == Result::Updated;
        ledger.complete(ids[index], reported,
                        watched ? std::nullopt : std::optional<Verification>(Verification::NotChecked));
        if (!watched && request.progress)
            request.progress->finished(device.ipAddress);
        if (reported.outcome.result == Result::Failed)
            ++failures;
    }

    // On the verifier's thread.
    void watchEnded(const QString &ip, const UpdateVerifier::Verdict &verdict)
    {
        const qsizetype index = indexOfAddress.value(ip, -1);
        if (index < 0)
            return;
        ledger.verified(ids[index], verdict.verification, verdict.versionAfter);
        if (request.progress) {
            request.progress->verified(ip, verdict.verification, verdict.versionAfter);
            request.progress->finished(ip);
        }
        if (verificationFailed(verdict.verification))
            ++failures;
    }

    const FleetUpdateRequest &request;
    const MacAddressLookup &macLookup;
    FleetLedger noLedger;
    FleetLedger &ledger;
    FleetScanResult scanned;
    RunReport report;
    QList<qsizetype> toUpdate;               // indices into scanned.devices and report.devices alike
    QHash<QString, qsizetype> indexOfAddress; // of the devices to update
    QList<qint64> operationIds;              // per device: its operation in the ledger, 0 for none
    QList<bool> started;                     // per device to update
    bool *startedFlags = nullptr;
    DeviceReport *reports = nullptr;
    qint64 *ids = nullptr;
    std::atomic<int> failures{0};            // failed updates, and watches that ended silent or not taken
    std::atomic<RolloutHalt> halt{RolloutHalt::None};
    std::optional<UpdateVerifier> verifier;
};

} // namespace

RunReport updateFleet(const FleetUpdateRequest &request, const MacAddressLookup &macLookup)
{
    return UpdateRun(request, macLookup).run();
}
