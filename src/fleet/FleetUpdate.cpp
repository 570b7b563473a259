// SPDX-License-Identifier: MIT
#include "fleet/FleetUpdate.h"

#include "channel/ChannelStatus.h"
#include "channel/CommandChannel.h"
#include "fleet/DeviceOwner.h"
#include "fleet/DeviceTarget.h"
#include "fleet/ParallelJobs.h"
#include "fleet/UpdateProgress.h"
#include "update/FirmwareUpdate.h"
#include "update/VersionGate.h"

namespace {

using Clock = std::chrono::steady_clock;

OperationOutcome settled(Operation operation, Result result, Reason reason)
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
        return settled(Operation::Update, Result::NotDone, Reason::Deadline);
    if (!device.found() || !device.heard)
        return settled(Operation::Update, Result::NotFound, Reason::NotFound);
    switch (versionStanding(device.version)) {
    case VersionStanding::Updatable:
        break;
    case VersionStanding::Newer:
        return settled(Operation::Update, Result::UpToDate, Reason::None);
    case VersionStanding::Older:
        return settled(Operation::Update, Result::NotApplicable, Reason::None);
    case VersionStanding::Unknown:
        return settled(Operation::Update, Result::NotApplicable, Reason::VersionUnknown);
    }
    // The query's own failure: the update never began.
    if (!device.queried)
        return settled(Operation::Query, Result::Failed, Reason::NoAnswer);
    if (device.query.outcome.result == Result::Failed)
        return device.query.outcome;
    if (!device.updatable()) // ad-hoc: the internet access check refuses it without a word to the module
        return settled(Operation::Update, Result::Refused, Reason::AdHoc);
    return std::nullopt;
}

} // namespace

RunReport updateFleet(const FleetUpdateRequest &request, const MacAddressLookup &macLookup)
{
    FleetScanRequest scanRequest = request.scan;
    scanRequest.scope = QueryScope::UpdatableVersion; // no connection to a device it will not update
    const FleetScanResult scanned = scanFleet(scanRequest, macLookup);

    RunReport report;
    report.dryRun = request.dryRun;
    report.listenError = scanned.listenError;
    report.heard = scanned.heard;
    if (scanned.listenError != 0)
        return report;

    QList<qsizetype> toUpdate; // indices into scanned.devices and report.devices alike
    QStringList toUpdateAddresses;
    for (qsizetype index = 0; index < scanned.devices.size(); ++index) {
        const FleetDevice &device = scanned.devices.at(index);
        DeviceReport reported = reportOf(device);
        if (const std::optional<OperationOutcome> ended = endedBeforeUpdate(device)) {
            reported.outcome = *ended;
        } else {
            toUpdate.append(index);
            toUpdateAddresses.append(device.ipAddress);
        }
        report.devices.append(reported);
    }

    if (!toUpdate.isEmpty()) {
        if (request.progress)
            request.progress->setDevices(toUpdateAddresses);
        std::shared_ptr<void> awake;
        if (!request.dryRun) {
            if (request.keepAwake)
                awake = request.keepAwake();
            if (request.updatesBegin)
                request.updatesBegin();
        }

        const auto stopRequested = [&] { return request.stop && request.stop->load(); };
        const auto startsNoMore = [&] { return stopRequested() || request.scan.deadline.passed(); };
        DeviceReport *const reports = report.devices.data(); // detached once, before the threads share it
        QList<bool> started(toUpdate.size(), false);
        bool *const startedFlags = started.data();
        runInParallel(
            static_cast<int>(toUpdate.size()), request.jobs,
            [&](int index) {
                startedFlags[index] = true;
                const FleetDevice &device = scanned.devices.at(toUpdate.at(index));
                DeviceReport &reported = reports[toUpdate.at(index)];
                const auto progress = [&](int position) {
                    if (request.progress)
                        request.progress->report(device.ipAddress, position);
                };
                progress(0);
                const Clock::time_point start = Clock::now();
                CommandChannel channel;
                const QString expectedMac = DeviceTarget::isMacAddress(device.target) ? device.target : QString();
                DeviceOwner owner(device.ipAddress, device.accessMode(), request.passwords, expectedMac,
                                  {request.stop, request.scan.deadline, request.dryRun}, progress);
                reported.outcome = updateFirmware(owner, channel, request.settings);
                reported.duration += std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
                if (request.progress)
                    request.progress->finished(device.ipAddress);
            },
            startsNoMore);
        awake.reset();

        for (qsizetype index = 0; index < toUpdate.size(); ++index) {
            if (!started.at(index))
                report.devices[toUpdate.at(index)].outcome = settled(
                    Operation::Update, Result::NotDone, stopRequested() ? Reason::Interrupted : Reason::Deadline);
        }
        report.interrupted = stopRequested();
    }
    report.interrupted = report.interrupted || (request.stop && request.stop->load());
    report.deadlineReached = scanned.listeningCut || report.someDeviceMissedTheDeadline();
    return report;
}
