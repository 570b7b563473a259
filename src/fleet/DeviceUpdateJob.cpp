// SPDX-License-Identifier: MIT
#include "fleet/DeviceUpdateJob.h"

#include "channel/CommandChannel.h"
#include "fleet/DeviceOwner.h"
#include "fleet/DeviceTarget.h"
#include "fleet/FleetDevice.h"
#include "fleet/FleetUpdate.h"
#include "fleet/KeepAwake.h"
#include "fleet/OperationRecorder.h"
#include "fleet/RunLedger.h"
#include "fleet/RunPolicy.h"
#include "fleet/UpdateProgress.h"
#include "fleet/UpdateVerifier.h"
#include "update/FirmwareUpdate.h"

#include <QDateTime>

namespace {
using Clock = std::chrono::steady_clock;
} // namespace

// The watch after the update: the module's announcements, and its silence,
// count from its first "boot image" or "ftp update". A module may fall
// silent as soon as it takes the command, while the program still pauses
// before it reads the answer, or during a download's pauses.
class DeviceUpdateJob::Watch : public OperationTracker {
public:
    Watch(UpdateVerifier &watching, QString ip) : verifier(watching), ipAddress(std::move(ip)) {}

    void pathChosen(UpdatePath chosen) override { path = chosen; }
    void installRequested(int) override
    {
        if (!opened) {
            opened = true;
            verifier.open(ipAddress);
        }
    }
    // A download whose answer was lost is decided by its watch; a boot image stays failed.
    void answerLost() override { lost = path == UpdatePath::Download; }
    void updateTaken() override
    {
        lost = false;
        opened = true;
        verifier.taken(ipAddress);
    }

    bool opened = false;
    bool lost = false;

private:
    UpdateVerifier &verifier;
    const QString ipAddress;
    std::optional<UpdatePath> path;
};

DeviceUpdateJob::DeviceUpdateJob(const Run &run, const FleetDevice &updated, DeviceReport &report)
    : context(run), device(updated), reported(report)
{
    const FleetUpdateRequest &request = context.request;
    if (context.ledger.recording()) {
        // A dry run never stops for the ledger; a real update changes no module off the record.
        auto recording = std::make_unique<OperationRecorder>(
            context.ledger, context.ledger.startOf(Operation::Update, request.dryRun, reported),
            request.dryRun ? OperationRecorder::Mode::Waiting : OperationRecorder::Mode::Strict,
            context.verifier != nullptr, reported.duration);
        recorder = recording.get();
        life.attach(std::move(recording));
    }
    life.attach(context.awake.trackerFor(Operation::Update, request.dryRun));
    // The progress hears that the module took its update before the watch
    // that may decide at once.
    if (request.progress)
        life.attach(request.progress->track(device.ipAddress, context.verifier != nullptr));
    if (context.verifier) {
        auto watching = std::make_unique<Watch>(*context.verifier, device.ipAddress);
        watch = watching.get();
        life.attach(std::move(watching));
    }
}

DeviceUpdateJob::~DeviceUpdateJob() = default;

void DeviceUpdateJob::run()
{
    const FleetUpdateRequest &request = context.request;
    const Clock::time_point start = Clock::now();
    if (!life.begun()) {
        reported.outcome = OperationOutcome::notDone(Operation::Update, ReasonCode::NotRecorded);
        life.ended(reported.outcome);
        return;
    }
    CommandChannel channel;
    const QString expectedMac = DeviceTarget::isMacAddress(device.target) ? device.target : QString();
    DeviceOwner owner(device.ipAddress, device.accessMode(), request.passwords, expectedMac,
                      {request.stop, request.scan.deadline, request.dryRun});
    // A module whose MAC address only this connection can tell (one that
    // wants a password before it answers) is looked up on record there.
    if (!device.macConfirmed() && context.ledger.recording() && !context.policy.options().force)
        owner.setIdentified([this](const QString &mac) { return keptBackOnRecord(mac); });

    reported.outcome = updateFirmware(owner, channel, request.settings, life);
    reported.duration += std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    if (watch && watch->opened && reported.outcome.result != Result::Updated) {
        // A download whose answer was lost may have gone through: its watch tells.
        watchDecides = watch->lost && reported.outcome.result == Result::Failed;
        if (!watchDecides)
            context.verifier->drop(device.ipAddress);
    }
    if (!watchDecides)
        life.ended(reported.outcome);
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
    return OperationOutcome::of(Operation::Update, kept->result, kept->reason);
}

void DeviceUpdateJob::watchEnded(const VerificationRule::Verdict &verdict)
{
    if (watchDecides) {
        // Updated after all once the module announced a new version; failed as it stood otherwise.
        if (verdict.verification == Verification::Confirmed) {
            reported.outcome = OperationOutcome::updated(UpdatePath::Download);
            life.updateTaken();
        }
        life.ended(reported.outcome);
        if (reported.outcome.result != Result::Updated) {
            reported.verification = Verification::NotChecked;
            return;
        }
    }
    reported.verification = verdict.verification;
    reported.versionAfter = verdict.versionAfter;
    life.verified(verdict.verification, verdict.versionAfter);
}

bool DeviceUpdateJob::lockedOut() const
{
    return recorder && recorder->lockedOut();
}
