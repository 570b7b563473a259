// SPDX-License-Identifier: MIT
#include "fleet/FleetUpdate.h"

#include "fleet/DeviceUpdateJob.h"
#include "fleet/FleetLedger.h"
#include "fleet/ParallelJobs.h"
#include "fleet/RunPolicy.h"
#include "fleet/UpdateProgress.h"
#include "fleet/UpdateVerifier.h"
#include "update/VersionGate.h"

#include <QHash>

#include <algorithm>

namespace {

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

// A device on the updatable version that the update answered without
// touching it: such an attempt is on record too.
bool attemptedWithoutConnection(const DeviceReport &device)
{
    return device.announced && isUpdatableVersion(device.version) && device.outcome.result != Result::NotFound
           && device.outcome.result != Result::NotDone;
}

// One update run over the devices a scan found.
class UpdateRun {
public:
    UpdateRun(const FleetUpdateRequest &asked, const MacAddressLookup &lookup)
        : request(asked), macLookup(lookup), ledger(asked.ledger ? *asked.ledger : noLedger),
          policy(RunPolicy::Options{asked.dryRun, asked.force, asked.canary, asked.maxFailures})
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

        for (const FleetDevice &device : std::as_const(scanned.devices)) {
            DeviceReport reported = reportOf(device);
            noteIdentityChange(ledger, reported); // before the run records its own sightings
            report.devices.append(reported);
        }
        ledger.recordSightings(report.devices);
        settleBeforeUpdate();
        operationIds = QList<qint64>(report.devices.size(), 0);
        answerLost = QList<bool>(report.devices.size(), false);
        if (!toUpdate.isEmpty())
            updateAll();
        if (verifier) {
            verifier->waitForAll();
            for (const qsizetype index : std::as_const(toUpdate)) {
                DeviceReport &device = report.devices[index];
                if (device.verification)
                    continue; // decided with the outcome (a lost answer)
                if (device.outcome.result == Result::Updated) {
                    const UpdateVerifier::Verdict verdict = verifier->verdict(device.ipAddress);
                    device.verification = verdict.verification;
                    device.versionAfter = verdict.versionAfter;
                }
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
        QList<DeviceReport> answered;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (qsizetype index = 0; index < scanned.devices.size(); ++index) {
            const FleetDevice &device = scanned.devices.at(index);
            DeviceReport &reported = report.devices[index];
            if (std::optional<OperationOutcome> ended = endedBeforeUpdate(device)) {
                reported.outcome = *ended;
            } else if (const std::optional<RunPolicy::KeptBack> kept = keptBack(device, now)) {
                reported.outcome = settled(Operation::Update, kept->result, kept->reason);
                reported.keptBackSince = kept->since;
            } else {
                toUpdate.append(index);
                continue;
            }
            if (attemptedWithoutConnection(reported))
                answered.append(reported);
        }
        ledger.recordEnded(Operation::Update, request.dryRun, answered);
    }

    // A module whose own "get mac" named it is looked up on record; the
    // others are, if at all, on the connection that updates them.
    std::optional<RunPolicy::KeptBack> keptBack(const FleetDevice &device, const QDateTime &now)
    {
        if (!device.macConfirmed() || policy.options().force)
            return std::nullopt;
        return policy.keptBack(ledger.latestUpdate(device.macAddress), device.version, now);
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
                verifier.emplace(request.verifyWait, request.timing, request.stop,
                                 [this](const QString &ip, const UpdateVerifier::Verdict &verdict) {
                                     watchEnded(ip, verdict);
                                 });
        }
        started = QList<bool>(toUpdate.size(), false);
        // Detached once, before the threads share them: each job writes its own elements.
        startedFlags = started.data();
        reports = report.devices.data();
        ids = operationIds.data();
        lost = answerLost.data();

        qsizetype first = 0;
        if (request.canary)
            first = runCanaries(*request.canary);
        updateBatch(first, toUpdate.size());
        awake.reset();

        for (qsizetype job = 0; job < toUpdate.size(); ++job) {
            if (started.at(job))
                continue;
            const ReasonCode reason = stopRequested()                         ? ReasonCode::Interrupted
                                      : policy.halt() != RolloutHalt::None ? ReasonCode::RolloutHalted
                                                                            : ReasonCode::Deadline;
            report.devices[toUpdate.at(job)].outcome = settled(Operation::Update, Result::NotDone, reason);
        }
        report.rollout.halt = policy.halt();
        report.rollout.haltedBy = policy.haltedBy();
    }

    // The canaries are the first devices that the run really updates: one
    // found kept back on record on its own connection makes room for the
    // next. Returns the first job after them.
    qsizetype runCanaries(int wanted)
    {
        QList<qsizetype> canaries;
        qsizetype next = 0;
        while (canaries.size() < wanted && next < toUpdate.size() && !startsNoMore()) {
            const qsizetype batchEnd = std::min<qsizetype>(next + (wanted - canaries.size()), toUpdate.size());
            updateBatch(next, batchEnd);
            for (qsizetype job = next; job < batchEnd; ++job) {
                if (started.at(job) && !RunPolicy::keptBackOnRecord(report.devices.at(toUpdate.at(job))))
                    canaries.append(job);
            }
            next = batchEnd;
        }
        QStringList watched;
        for (const qsizetype job : std::as_const(canaries))
            watched.append(report.devices.at(toUpdate.at(job)).ipAddress);
        if (verifier)
            verifier->waitFor(watched);
        // A canary kept from starting by a stop or the deadline decides nothing.
        const bool allStarted = std::all_of(started.cbegin(), started.cbegin() + next, [](bool s) { return s; });
        if (allStarted) {
            QList<DeviceReport> decided;
            for (const qsizetype job : std::as_const(canaries)) {
                DeviceReport canary = report.devices.at(toUpdate.at(job));
                if (verifier && !canary.verification)
                    canary.verification = verifier->verdict(canary.ipAddress).verification;
                decided.append(canary);
            }
            policy.canariesEnded(decided);
        }
        return next;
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

    bool startsNoMore() const
    {
        return stopRequested() || request.scan.deadline.passed() || policy.startsNoMore();
    }

    void updateOne(qsizetype job)
    {
        startedFlags[job] = true;
        const qsizetype index = toUpdate.at(job);
        const FleetDevice &device = scanned.devices.at(index);
        DeviceReport &reported = reports[index];
        DeviceUpdateJob update({request, ledger, policy, verifier ? &*verifier : nullptr}, device, reported);
        ids[index] = update.run();
        if (update.endsWithItsWatch()) {
            lost[index] = true;
            verifier->answerLost(device.ipAddress); // its watch ends the operation
            return;
        }
        // A module that took its update is watched, and its watch records the
        // verification; any other has none to wait for.
        const bool watched = verifier && reported.outcome.result == Result::Updated;
        ledger.complete(ids[index], reported,
                        watched ? std::nullopt : std::optional<Verification>(Verification::NotChecked));
        if (!watched && request.progress)
            request.progress->finished(device.ipAddress);
        policy.deviceEnded(reported);
    }

    // On the verifier's thread, or on the job's when its watch was decided at once.
    void watchEnded(const QString &ip, const UpdateVerifier::Verdict &verdict)
    {
        const qsizetype index = indexOfAddress.value(ip, -1);
        if (index < 0)
            return;
        if (lost[index]) {
            endAfterLostAnswer(index, verdict);
        } else {
            ledger.verified(ids[index], verdict.verification, verdict.versionAfter);
            policy.watchEnded(verdict.verification);
        }
        if (request.progress) {
            request.progress->verified(ip, verdict.verification, verdict.versionAfter);
            request.progress->finished(ip);
        }
    }

    // A download whose answer was lost: updated once its module announced a
    // new version, failed as it stood otherwise.
    void endAfterLostAnswer(qsizetype index, const UpdateVerifier::Verdict &verdict)
    {
        DeviceReport &reported = reports[index];
        if (verdict.verification == Verification::Confirmed) {
            reported.outcome.result = Result::Updated;
            reported.outcome.reason = ReasonCode::None;
            reported.outcome.lastStep = Step::Done;
            reported.versionAfter = verdict.versionAfter;
        }
        reported.verification = verdict.verification;
        ledger.complete(ids[index], reported, verdict.verification);
        if (verdict.verification == Verification::Confirmed)
            ledger.verified(ids[index], verdict.verification, verdict.versionAfter);
        policy.deviceEnded(reported);
    }

    const FleetUpdateRequest &request;
    const MacAddressLookup &macLookup;
    FleetLedger noLedger;
    FleetLedger &ledger;
    RunPolicy policy;
    FleetScanResult scanned;
    RunReport report;
    QList<qsizetype> toUpdate;               // indices into scanned.devices and report.devices alike
    QHash<QString, qsizetype> indexOfAddress; // of the devices to update
    QList<qint64> operationIds;              // per device: its operation in the ledger, 0 for none
    QList<bool> answerLost;                  // per device: its watch decides how its update ended
    QList<bool> started;                     // per device to update
    bool *startedFlags = nullptr;
    DeviceReport *reports = nullptr;
    qint64 *ids = nullptr;
    bool *lost = nullptr;
    std::optional<UpdateVerifier> verifier;
};

} // namespace

RunReport updateFleet(const FleetUpdateRequest &request, const MacAddressLookup &macLookup)
{
    return UpdateRun(request, macLookup).run();
}
