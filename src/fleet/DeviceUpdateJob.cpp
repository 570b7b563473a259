// SPDX-License-Identifier: MIT
#include "fleet/DeviceUpdateJob.h"

#include "channel/CommandChannel.h"
#include "fleet/DeviceOwner.h"
#include "fleet/DeviceTarget.h"
#include "fleet/FleetDevice.h"
#include "fleet/FleetLedger.h"
#include "fleet/FleetUpdate.h"
#include "fleet/RunPolicy.h"
#include "fleet/UpdateProgress.h"
#include "fleet/UpdateVerifier.h"
#include "update/FirmwareUpdate.h"

#include <QDateTime>

namespace {
using Clock = std::chrono::steady_clock;
} // namespace

DeviceUpdateJob::DeviceUpdateJob(const Run &run, const FleetDevice &updated, DeviceReport &report)
    : context(run), device(updated), reported(report)
{
}

qint64 DeviceUpdateJob::run()
{
    const FleetUpdateRequest &request = context.request;
    const auto progress = [&](int position) {
        if (request.progress)
            request.progress->report(device.ipAddress, position);
    };
    progress(0);
    const Clock::time_point start = Clock::now();
    const qint64 operation = context.ledger.begin(Operation::Update, request.dryRun, reported);
    CommandChannel channel;
    const QString expectedMac = DeviceTarget::isMacAddress(device.target) ? device.target : QString();
    DeviceOwner owner(device.ipAddress, device.accessMode(), request.passwords, expectedMac,
                      {request.stop, request.scan.deadline, request.dryRun}, progress);
    owner.setEvents(this);
    // A module whose MAC address only this connection can tell (one that
    // wants a password before it answers) is looked up on record there.
    if (!device.macConfirmed() && request.ledger && !context.policy.options().force)
        owner.setIdentified([this](const QString &mac) { return keptBackOnRecord(mac); });

    reported.outcome = updateFirmware(owner, channel, request.settings);
    reported.duration += std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    if (watchOpened && reported.outcome.result != Result::Updated) {
        // A download whose answer was lost may have gone through: its watch tells.
        watchDecides = answerLost && reported.outcome.result == Result::Failed;
        if (!watchDecides)
            context.verifier->drop(device.ipAddress);
    }
    return operation;
}

std::optional<OperationOutcome> DeviceUpdateJob::keptBackOnRecord(const QString &macAddress)
{
    reported.macAddress = macAddress;
    reported.macConfirmed = true;
    const std::optional<RunPolicy::KeptBack> kept = context.policy.keptBack(
        context.ledger.latestUpdate(macAddress), device.version, QDateTime::currentDateTimeUtc());
    if (!kept)
        return std::nullopt;
    reported.keptBackSince = kept->since;
    OperationOutcome outcome;
    outcome.operation = Operation::Update;
    outcome.result = kept->result;
    outcome.reason = kept->reason;
    return outcome;
}

void DeviceUpdateJob::updatePathChosen(UpdatePath chosen)
{
    path = chosen;
}

void DeviceUpdateJob::installCommandSent()
{
    // A download answers only after its pauses, and the module may restart
    // meanwhile: its announcements count from the first "ftp update".
    if (context.verifier && path == UpdatePath::Download && !watchOpened) {
        watchOpened = true;
        context.verifier->open(device.ipAddress);
    }
}

void DeviceUpdateJob::installAnswerLost()
{
    answerLost = true;
}

void DeviceUpdateJob::updateTaken()
{
    answerLost = false;
    if (!context.verifier)
        return;
    watchOpened = true;
    context.verifier->taken(device.ipAddress);
    if (context.request.progress)
        context.request.progress->watching(device.ipAddress);
}
