// SPDX-License-Identifier: MIT
#include "cli/FleetUpdate.h"

#include "channel/ChannelStatus.h"
#include "channel/CommandChannel.h"
#include "channel/TextId.h"
#include "cli/DeviceOwner.h"
#include "cli/ParallelJobs.h"
#include "cli/ProgressDisplay.h"
#include "cli/VersionStanding.h"
#include "update/FirmwareUpdate.h"

namespace {

using Clock = std::chrono::steady_clock;

// Replaces the result, the reason and the messages together, so messages left out clear the
// earlier ones. The other fields stay as they were.
void settle(DeviceReport &report, DeviceResult result, Reason reason, QList<int> messages = {})
{
    report.result = result;
    report.reason = reason;
    report.messages = std::move(messages);
}

// How a device ends that the update will not touch; none for a device to update.
std::optional<DeviceReport> endedBeforeUpdate(const FleetDevice &device)
{
    DeviceReport report = reportOf(device);
    // Must come before the check for a device not found: a MAC target whose match the deadline cut
    // off has no IP address and would be reported as not found. A device whose query did run is
    // judged by that query.
    if (device.deadlineMissed && !device.queried) {
        settle(report, DeviceResult::NotDone, Reason::Deadline);
        return report;
    }
    if (!device.found() || !device.heard) {
        settle(report, DeviceResult::NotFound, Reason::NotFound);
        return report;
    }
    // Comes before any look at the query, since the scan may not have queried a device on another
    // version, and its login status would then tell nothing.
    switch (versionStanding(device.version)) {
    case VersionStanding::Updatable:
        break;
    case VersionStanding::Newer:
        settle(report, DeviceResult::UpToDate, Reason::None, {TextId::AlreadyLatest});
        return report;
    case VersionStanding::Older:
        settle(report, DeviceResult::NotApplicable, Reason::None, {TextId::AlreadyLatest});
        return report;
    case VersionStanding::Unknown:
        settle(report, DeviceResult::NotApplicable, Reason::VersionUnknown, {TextId::AlreadyLatest});
        return report;
    }
    const int login = device.query.login;
    // A locked device goes on to the update: the scan had no password to offer, while the update's
    // owner is given the password source.
    if (login != ChannelStatus::Success && login != ChannelStatus::PasswordRequired) {
        settle(report, DeviceResult::Failed, Reason::NoAnswer);
        return report;
    }
    // The login worked but the query brought no entry for the device list, which is reported as a
    // missing MAC address.
    if (login == ChannelStatus::Success && !device.query.entry) {
        settle(report, DeviceResult::Failed, Reason::NoMac);
        return report;
    }
    if (!device.updatable()) { // ad-hoc: the internet access check refuses it without a word to the module
        settle(report, DeviceResult::Refused, Reason::AdHoc, {TextId::NoInternetAccess});
        return report;
    }
    return std::nullopt;
}

// How the update of one device ended, from what its owner saw.
void settleUpdate(DeviceReport &report, const DeviceOwner &owner)
{
    const QList<int> messages = owner.messages();
    report.messages = messages;
    report.changed = owner.moduleWasChanged();
    report.path = owner.path();
    report.reason = Reason::None;
    // The stop cause is looked at before the messages, because an update broken off on purpose has
    // no success message and would otherwise be taken for a failure.
    switch (owner.stopCause()) {
    case DeviceOwner::StopCause::DryRun:
        report.result = DeviceResult::WouldUpdate;
        return;
    case DeviceOwner::StopCause::Interrupted:
        report.result = DeviceResult::NotDone;
        report.reason = Reason::Interrupted;
        return;
    case DeviceOwner::StopCause::Deadline:
        report.result = DeviceResult::NotDone;
        report.reason = Reason::Deadline;
        return;
    case DeviceOwner::StopCause::None:
        break;
    }
    // Success outranks the other messages, so a wrong password noted on the way does not spoil an
    // update that went through.
    if (messages.contains(TextId::UpdateSucceeded)) {
        report.result = DeviceResult::Updated;
        return;
    }
    report.result = messages.contains(TextId::NoInternetAccess) ? DeviceResult::Refused : DeviceResult::Failed;
    // The first match wins, from the most specific cause to the catch-all UpdateFailed. This first
    // test repeats the one above, so Refused goes with NoInternet and every Failed with one of the
    // other reasons.
    if (messages.contains(TextId::NoInternetAccess))
        report.reason = Reason::NoInternet;
    else if (owner.passwordWasMissing())
        report.reason = Reason::PasswordRequired;
    else if (messages.contains(TextId::WrongPassword))
        report.reason = Reason::WrongPassword;
    // After the listing, the one "Failed to read the settings." is the
    // download's empty FTP setting; before it, a login or ping that failed.
    else if (messages.contains(TextId::ReadFailed))
        report.reason = report.path ? Reason::Settings : Reason::NoAnswer;
    else
        report.reason = Reason::UpdateFailed;
}

} // namespace

FleetUpdateOutcome updateFleet(const FleetUpdateRequest &request, const MacAddressLookup &macLookup)
{
    // A copy, so that the scope can be set here whatever the caller put in it.
    FleetScanRequest scanRequest = request.scan;
    scanRequest.scope = QueryScope::UpdatableVersion; // no connection to a device it will not update
    const FleetScanResult scanned = scanFleet(scanRequest, macLookup);

    FleetUpdateOutcome outcome;
    outcome.listenError = scanned.listenError;
    outcome.heard = scanned.heard;
    outcome.listeningCut = scanned.listeningCut;
    if (scanned.listenError != 0)
        return outcome;

    QList<qsizetype> toUpdate; // indices into scanned.devices and outcome.devices alike
    QStringList toUpdateAddresses;
    for (qsizetype index = 0; index < scanned.devices.size(); ++index) {
        const FleetDevice &device = scanned.devices.at(index);
        // Every scanned device adds exactly one report, ended or not. Skipping one would shift the
        // reports after it against the indices kept in toUpdate.
        if (std::optional<DeviceReport> ended = endedBeforeUpdate(device)) {
            outcome.devices.append(*ended);
            continue;
        }
        outcome.devices.append(reportOf(device));
        toUpdate.append(index);
        toUpdateAddresses.append(device.ipAddress);
    }
    // With nothing to update, the run ends before the sleep lock is taken and before updatesBegin
    // is called.
    if (toUpdate.isEmpty())
        return outcome;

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
    // Only keeps further devices from being started. An update already running learns of a stop or
    // the deadline through its owner, which is given both.
    const auto startsNoMore = [&] { return stopRequested() || request.scan.deadline.passed(); };
    DeviceReport *const reports = outcome.devices.data(); // detached once, before the threads share it
    QList<bool> started(toUpdate.size(), false);
    // A QList<bool> holds a separate bool for each device, unlike the packed std::vector<bool>, so
    // threads can set neighbouring flags without a lock.
    bool *const startedFlags = started.data();
    runInParallel(
        static_cast<int>(toUpdate.size()), request.jobs,
        [&](int index) {
            // Set before anything else, so that a device whose update is then broken off keeps the
            // result settleUpdate() gives it and is not overwritten by the loop at the end.
            startedFlags[index] = true;
            const FleetDevice &device = scanned.devices.at(toUpdate.at(index));
            DeviceReport &report = reports[toUpdate.at(index)];
            bool listingSeen = false;
            const auto progress = [&](int position) {
                if (!request.progress)
                    return;
                // stageOf() gets the flag as it stood before this position: the first 10 is still
                // reported with false, and whatever follows it with true. Setting the flag first
                // would change the stage of that first 10.
                request.progress->report(device.ipAddress, position, ProgressDisplay::stageOf(position, listingSeen));
                listingSeen = listingSeen || position == 10;
            };
            if (request.progress)
                request.progress->report(device.ipAddress, 0, ProgressDisplay::stageOf(0, false));
            const Clock::time_point start = Clock::now();
            CommandChannel channel;
            // A fresh owner and channel for each device keep its messages and its connection apart
            // from those of the other threads.
            DeviceOwner owner(device.ipAddress, device.accessModeText(), request.passwords,
                              {request.stop, request.scan.deadline, request.dryRun}, progress);
            runFirmwareUpdate(owner, channel, request.settings);
            settleUpdate(report, owner);
            report.duration += std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
        },
        startsNoMore);
    // Lets go of the sleep lock as soon as the last update has ended; in a dry run the pointer is
    // empty and this does nothing.
    awake.reset();

    // Read once, after the threads are done, so that all devices not started get the same reason.
    // If both a stop and the deadline came, the stop is the one reported.
    outcome.stopped = stopRequested();
    for (qsizetype index = 0; index < toUpdate.size(); ++index) {
        if (!started.at(index))
            settle(outcome.devices[toUpdate.at(index)], DeviceResult::NotDone,
                   outcome.stopped ? Reason::Interrupted : Reason::Deadline);
    }
    return outcome;
}
