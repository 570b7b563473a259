// SPDX-License-Identifier: MIT
#include "fleet/FleetUpdate.h"

#include "channel/OutcomeWords.h"
#include "fleet/DeviceUpdateJob.h"
#include "fleet/KeepAwake.h"
#include "fleet/ParallelJobs.h"
#include "fleet/RunFrame.h"
#include "fleet/RunLedger.h"
#include "fleet/RunPolicy.h"
#include "fleet/UpdateProgress.h"
#include "fleet/UpdateVerifier.h"
#include "ledger/OutcomeRecord.h"
#include "update/VersionGate.h"

#include <QHash>

#include <algorithm>

namespace {

constexpr Operation update = Operation::Update;

// How a device ends that the update will not touch; none for a device to update.
std::optional<OperationOutcome> endedBeforeUpdate(const FleetDevice &device)
{
    if (device.deadlineMissed && !device.queried)
        return OperationOutcome::notDone(update, ReasonCode::Deadline);
    if (!device.found() || !device.announced)
        return OperationOutcome::notFound(update);
    switch (versionStanding(device.version)) {
    case VersionStanding::Updatable:
        break;
    case VersionStanding::Newer:
        return OperationOutcome::of(update, Result::UpToDate);
    case VersionStanding::Older:
        return OperationOutcome::of(update, Result::NotApplicable);
    case VersionStanding::Unknown:
        return OperationOutcome::of(update, Result::NotApplicable, ReasonCode::VersionUnknown);
    }
    // The query's own failure: the update never began.
    if (!device.queried)
        return OperationOutcome::failed(Operation::Query, ReasonCode::NoAnswer, Step::None);
    if (device.query.outcome.result == Result::Failed)
        return device.query.outcome;
    if (!device.updatable()) // ad-hoc: the internet access check refuses it without a word to the module
        return OperationOutcome::refused(update, ReasonCode::AdHoc);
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
    UpdateRun(const FleetUpdateRequest &asked, const MacAddressLookup &lookup, RunFrame &runFrame)
        : request(asked), macLookup(lookup), frame(runFrame), ledger(runFrame.ledger()),
          policy(RunPolicy::Options{asked.dryRun, asked.force, asked.canary, asked.maxFailures}),
          awake(asked.keepAwake)
    {
    }

    RunReport run()
    {
        RunReport &report = frame.open();
        FleetScanRequest scanRequest = request.scan;
        scanRequest.scope = QueryScope::UpdatableVersion; // no connection to a device it will not update
        scanned = scanFleet(scanRequest, macLookup);
        report.rollout.canary = request.canary;
        report.rollout.maxFailures = request.maxFailures;
        if (!frame.listened(scanned))
            return frame.close();

        for (const FleetDevice &device : std::as_const(scanned.devices)) {
            DeviceReport reported = reportOf(device);
            noteIdentityChange(ledger, reported); // before the run records its own sightings
            report.devices.append(reported);
        }
        ledger.recordSightings(sightingsOf(report.devices));
        settleBeforeUpdate();
        if (!toUpdate.isEmpty())
            updateAll();
        if (verifier) {
            verifier->waitForAll();
            report.verificationPortError = verifier->portError();
        }
        // Every device of an update has a verification, most of them none to speak of.
        for (DeviceReport &device : report.devices)
            device.verification = device.verification.value_or(Verification::NotChecked);
        report.rollout.halt = policy.halt();
        report.rollout.haltedBy = policy.haltedBy();
        return frame.close();
    }

private:
    void settleBeforeUpdate()
    {
        QList<EndedOperation> answered;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (qsizetype index = 0; index < scanned.devices.size(); ++index) {
            const FleetDevice &device = scanned.devices.at(index);
            DeviceReport &reported = frame.report().devices[index];
            if (std::optional<OperationOutcome> ended = endedBeforeUpdate(device)) {
                reported.outcome = *ended;
            } else if (const std::optional<RunPolicy::KeptBack> kept = keptBack(device, now)) {
                reported.outcome = OperationOutcome::of(update, kept->result, kept->reason);
                reported.keptBackSince = kept->since;
            } else {
                toUpdate.append(index);
                continue;
            }
            if (attemptedWithoutConnection(reported))
                answered.append(endedAtOnce(reported));
        }
        ledger.recordEnded(answered);
    }

    EndedOperation endedAtOnce(const DeviceReport &device) const
    {
        const OperationStart start = ledger.startOf(update, request.dryRun, device);
        OperationEnd end = operationEnd(device.outcome, device.duration.count());
        end.verification = OutcomeWords::of(Verification::NotChecked);
        return {start, end};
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
        if (!request.dryRun) {
            if (request.updatesBegin)
                request.updatesBegin();
            if (request.verifyWait.count() > 0)
                verifier.emplace(request.verifyWait, request.timing, request.stop,
                                 [this](const QString &ip, const UpdateVerifier::Verdict &verdict) {
                                     watchEnded(ip, verdict);
                                 });
        }
        jobs.resize(frame.report().devices.size());
        started = QList<bool>(toUpdate.size(), false);
        // Detached once, before the threads share them: each job writes its own elements.
        startedFlags = started.data();
        reports = frame.report().devices.data();

        qsizetype first = 0;
        if (request.canary)
            first = runCanaries(*request.canary);
        updateBatch(first, toUpdate.size());
        awake.release(); // the watches change nothing

        for (qsizetype job = 0; job < toUpdate.size(); ++job) {
            if (started.at(job))
                continue;
            const ReasonCode reason = frame.stopRequested()                 ? ReasonCode::Interrupted
                                      : policy.halt() != RolloutHalt::None ? ReasonCode::RolloutHalted
                                                                            : ReasonCode::Deadline;
            frame.report().devices[toUpdate.at(job)].outcome = OperationOutcome::notDone(update, reason);
        }
    }

    // The canaries are the first devices that the run really updates: one
    // found kept back on record on its own connection makes room for the
    // next. Returns the first job after them.
    qsizetype runCanaries(int wanted)
    {
        const RunReport &report = frame.report();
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
        // A canary kept from starting by a stop, the deadline or the ledger decides nothing.
        const bool allStarted = std::all_of(started.cbegin(), started.cbegin() + next, [](bool s) { return s; });
        if (allStarted) {
            QList<DeviceReport> decided;
            for (const qsizetype job : std::as_const(canaries))
                decided.append(report.devices.at(toUpdate.at(job)));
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
        return frame.stopRequested() || request.scan.deadline.passed() || policy.startsNoMore();
    }

    void updateOne(qsizetype job)
    {
        startedFlags[job] = true;
        const qsizetype index = toUpdate.at(job);
        DeviceReport &reported = reports[index];
        auto updating = std::make_unique<DeviceUpdateJob>(
            DeviceUpdateJob::Run{request, ledger, policy, verifier ? &*verifier : nullptr, awake},
            scanned.devices.at(index), reported);
        DeviceUpdateJob &one = *updating;
        jobs[index] = std::move(updating);
        one.run();
        if (one.lockedOut())
            policy.ledgerLocked();
        if (one.endsWithItsWatch()) {
            verifier->answerLost(reported.ipAddress); // its watch ends the update
            return;
        }
        policy.deviceEnded(reported);
    }

    // On the verifier's thread, or on the job's when its watch was decided at once.
    void watchEnded(const QString &ip, const UpdateVerifier::Verdict &verdict)
    {
        const qsizetype index = indexOfAddress.value(ip, -1);
        if (index < 0 || !jobs[index])
            return;
        DeviceUpdateJob &one = *jobs[index];
        const bool decidesTheOutcome = one.endsWithItsWatch();
        one.watchEnded(verdict);
        if (decidesTheOutcome)
            policy.deviceEnded(reports[index]);
        else
            policy.watchEnded(verdict.verification);
    }

    const FleetUpdateRequest &request;
    const MacAddressLookup &macLookup;
    RunFrame &frame;
    RunLedger &ledger;
    RunPolicy policy;
    KeepAwake awake;
    FleetScanResult scanned;
    QList<qsizetype> toUpdate;               // indices into scanned.devices and the report's devices alike
    QHash<QString, qsizetype> indexOfAddress; // of the devices to update
    std::vector<std::unique_ptr<DeviceUpdateJob>> jobs; // per device, once started; each keeps its life
    QList<bool> started;                     // per device to update
    bool *startedFlags = nullptr;
    DeviceReport *reports = nullptr;
    std::optional<UpdateVerifier> verifier;  // after the jobs: it ends, and stops calling them, first
};

} // namespace

RunReport updateFleet(const FleetUpdateRequest &request, const MacAddressLookup &macLookup, RunFrame &frame)
{
    return UpdateRun(request, macLookup, frame).run();
}
