// SPDX-License-Identifier: MIT
#include "cli/FleetUpdate.h"

#include "channel/ChannelStatus.h"
#include "channel/CommandChannel.h"
#include "channel/TextId.h"
#include "channel/TextTable.h"
#include "cli/DeviceOwner.h"
#include "cli/ParallelJobs.h"
#include "cli/ProgressDisplay.h"
#include "update/FirmwareUpdate.h"

namespace {

// Whether the device can be worked on at all, and if not, why; before any
// further traffic.
std::optional<DeviceUpdateReport> refusedBeforeStart(const FleetDevice &device)
{
    DeviceUpdateReport report{device.ipAddress, {}, device.version, UpdateResult::Refused, {}, {}};
    if (device.query.entry)
        report.name = device.query.entry->name;
    if (!device.heard) {
        report.reason = QStringLiteral("version unknown: no announcement heard");
        return report;
    }
    if (!device.updatable()) {
        report.result = UpdateResult::UpToDate;
        report.messages = {TextId::AlreadyLatest};
        return report;
    }
    const int login = device.query.login;
    if (login != ChannelStatus::Success && login != ChannelStatus::PasswordRequired) {
        report.result = UpdateResult::Failed;
        report.reason = QStringLiteral("no answer on the command port");
        return report;
    }
    if (login == ChannelStatus::Success && !device.query.entry) {
        report.result = UpdateResult::Failed;
        report.reason = QStringLiteral("no answer to \"get mac\"");
        return report;
    }
    return std::nullopt;
}

UpdateResult resultOf(const QList<int> &messages, bool stopped)
{
    if (messages.contains(TextId::UpdateSucceeded))
        return UpdateResult::Updated;
    if (messages.contains(TextId::NoInternetAccess))
        return UpdateResult::Refused;
    if (messages.isEmpty() && stopped)
        return UpdateResult::NotDone;
    return UpdateResult::Failed;
}

QString accessModeFor(const FleetDevice &device)
{
    if (device.query.login == ChannelStatus::PasswordRequired)
        return loadText(TextId::PassLocked);
    return device.query.entry ? device.query.entry->accessMode : QString();
}

} // namespace

FleetUpdateOutcome updateFleet(const FleetUpdateRequest &request, const MacAddressLookup &macLookup)
{
    FleetScanRequest scanRequest = request.scan;
    scanRequest.queryUnheard = false; // refused anyway: no traffic to them
    const FleetScanResult scanned = scanFleet(scanRequest, macLookup);

    FleetUpdateOutcome outcome;
    outcome.listenError = scanned.listenError;
    if (scanned.listenError != 0)
        return outcome;

    QList<qsizetype> toUpdate; // indices into scanned.devices and outcome.devices alike
    QStringList toUpdateAddresses;
    for (qsizetype index = 0; index < scanned.devices.size(); ++index) {
        const FleetDevice &device = scanned.devices.at(index);
        if (std::optional<DeviceUpdateReport> refused = refusedBeforeStart(device)) {
            outcome.devices.append(*refused);
            continue;
        }
        const QString name = device.query.entry ? device.query.entry->name : QString();
        outcome.devices.append({device.ipAddress, name, device.version, UpdateResult::NotDone, {}, {}});
        toUpdate.append(index);
        toUpdateAddresses.append(device.ipAddress);
    }
    if (toUpdate.isEmpty())
        return outcome;

    if (request.progress)
        request.progress->setDevices(toUpdateAddresses);
    if (request.updatesBegin)
        request.updatesBegin();

    const auto stopRequested = [&] { return request.stop && request.stop->load(); };
    DeviceUpdateReport *const reports = outcome.devices.data(); // detached once, before the threads share it
    runInParallel(
        static_cast<int>(toUpdate.size()), request.jobs,
        [&](int index) {
            const FleetDevice &device = scanned.devices.at(toUpdate.at(index));
            DeviceUpdateReport &report = reports[toUpdate.at(index)];
            bool listingSeen = false;
            const auto progress = [&](int position) {
                if (!request.progress)
                    return;
                request.progress->report(device.ipAddress, position, ProgressDisplay::stageOf(position, listingSeen));
                listingSeen = listingSeen || position == 10;
            };
            if (request.progress)
                request.progress->report(device.ipAddress, 0, ProgressDisplay::stageOf(0, false));
            CommandChannel channel;
            DeviceOwner owner(device.ipAddress, accessModeFor(device), request.passwords, request.stop, progress);
            runFirmwareUpdate(owner, channel, request.settings);
            report.messages = owner.messages();
            report.result = resultOf(report.messages, stopRequested());
            if (report.result == UpdateResult::NotDone)
                report.reason = QStringLiteral("interrupted before the update command was sent");
        },
        stopRequested);

    outcome.stopped = stopRequested();
    for (DeviceUpdateReport &report : outcome.devices) {
        if (report.result == UpdateResult::NotDone && report.reason.isEmpty())
            report.reason = QStringLiteral("interrupted before it was started");
    }
    return outcome;
}
