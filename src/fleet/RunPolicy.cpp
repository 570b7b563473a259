// SPDX-License-Identifier: MIT
#include "fleet/RunPolicy.h"

#include "channel/OutcomeWords.h"
#include "update/VersionGate.h"

#include <algorithm>

namespace {
bool is(const QString &word, Verification verification)
{
    return word == OutcomeWords::of(verification);
}
} // namespace

RunPolicy::RunPolicy(Options options) : opts(options) {}

// Judges the record as this sighting changes it, without the ledger having to be written first. A
// record of Silent with the updatable version heard again becomes NotTaken and is Held; one of
// RestartPending with another version heard becomes Confirmed and is free.
std::optional<RunPolicy::KeptBack> RunPolicy::keptBack(const std::optional<UpdateOnRecord> &latest,
                                                       const QString &versionHeard, const QDateTime &now) const
{
    if (opts.force || !latest)
        return std::nullopt;
    // What the record says once this very sighting is taken into account.
    QString verification = latest->verification;
    if (const std::optional<VerificationRecord> later = laterVerification(*latest, versionHeard, now))
        verification = later->verification;
    if (is(verification, Verification::NotTaken))
        return KeptBack{Result::Held, ReasonCode::NotTakenBefore, latest->ended};
    // An update that ended at 10:00 keeps its module back until 10:00 the next day, when the
    // module is free again. Without a valid end time there is nothing to count from, and the
    // module is not kept back. NotTaken above has no such limit.
    if (is(verification, Verification::RestartPending) && latest->ended.isValid()
        && latest->ended.addDuration(restartPendingWindow) > now)
        return KeptBack{Result::RestartPending, ReasonCode::None, latest->ended};
    return std::nullopt;
}

std::optional<VerificationRecord> RunPolicy::laterVerification(const UpdateOnRecord &latest,
                                                               const QString &versionHeard, const QDateTime &now)
{
    // A sighting without a version proves nothing either way.
    if (versionHeard.isEmpty())
        return std::nullopt;
    const QString &verification = latest.verification;
    // Confirmed and NotTaken are missing here on purpose: they are final, and no later sighting
    // changes them.
    const bool unconfirmed = verification.isEmpty() || is(verification, Verification::NotChecked)
                             || is(verification, Verification::RestartPending)
                             || is(verification, Verification::Silent);
    VerificationRecord later;
    later.id = latest.id;
    later.verifiedBy = OutcomeWords::of(VerifiedBy::Sighting);
    later.verifiedAt = now;
    if (unconfirmed && !isUpdatableVersion(versionHeard)) {
        later.verification = OutcomeWords::of(Verification::Confirmed);
        later.versionAfter = versionHeard;
        return later;
    }
    // Only Silent turns into NotTaken. A module still waiting for its restart may well announce
    // the old version, and after NotChecked nobody watched for the new one, so both records stay
    // as they are.
    if (is(verification, Verification::Silent) && isUpdatableVersion(versionHeard)) {
        later.verification = OutcomeWords::of(Verification::NotTaken);
        return later;
    }
    return std::nullopt;
}

bool RunPolicy::failed(const DeviceReport &device)
{
    return device.outcome.result == Result::Failed || (device.verification && verificationFailed(*device.verification));
}

bool RunPolicy::endedWell(const DeviceReport &device)
{
    // The leading :: picks the free function for a Result; without it the name would find this
    // member, which takes a DeviceReport.
    return ::endedWell(device.outcome.result) && !failed(device);
}

bool RunPolicy::canaryPassed(const DeviceReport &device) const
{
    if (opts.dryRun)
        return device.outcome.result == Result::WouldUpdate;
    // A device without any verification does not pass: an empty optional never equals Confirmed.
    return device.outcome.result == Result::Updated && device.verification == Verification::Confirmed;
}

bool RunPolicy::canariesCanPass(bool dryRun, std::chrono::milliseconds verifyWait)
{
    return dryRun || verifyWait.count() > 0;
}

bool RunPolicy::keptBackOnRecord(const DeviceReport &device)
{
    return device.outcome.result == Result::Held || device.outcome.result == Result::RestartPending;
}

void RunPolicy::deviceEnded(const DeviceReport &device)
{
    // Tests the result alone, not failed(): a module that did not come back is counted by
    // watchEnded(), and would otherwise risk being counted twice.
    if (device.outcome.result == Result::Failed)
        countFailure();
}

void RunPolicy::watchEnded(Verification verification)
{
    if (verificationFailed(verification))
        countFailure();
}

void RunPolicy::countFailure()
{
    // The incremented value is kept, not read again, so threads that fail at the same time each
    // get their own number. With a limit of 3 the third failure halts the rollout; with 0 the
    // first one does.
    const int now = ++failures;
    if (opts.maxFailures && now >= *opts.maxFailures)
        haltWith(RolloutHalt::MaxFailures);
}

void RunPolicy::canariesEnded(const QList<DeviceReport> &canaries)
{
    // The first canary in list order that did not pass is the one named; an empty list halts
    // nothing.
    const auto failing = std::find_if(canaries.cbegin(), canaries.cend(),
                                      [this](const DeviceReport &canary) { return !canaryPassed(canary); });
    if (failing != canaries.cend())
        haltWith(RolloutHalt::CanaryFailed, failing->ipAddress);
}

void RunPolicy::ledgerLocked()
{
    haltWith(RolloutHalt::LedgerLocked);
}

void RunPolicy::haltWith(RolloutHalt why, const QString &device)
{
    const std::lock_guard lock(guard);
    // The first reason stands together with its device, and later ones are dropped. Nothing clears
    // it, so a halted rollout stays halted.
    if (halted != RolloutHalt::None)
        return;
    halted = why;
    haltingDevice = device;
}

RolloutHalt RunPolicy::halt() const
{
    const std::lock_guard lock(guard);
    return halted;
}

QString RunPolicy::haltedBy() const
{
    const std::lock_guard lock(guard);
    return haltingDevice;
}

RunPolicy::Verdict RunPolicy::verdict(const RunReport &report, const VerdictRules &rules)
{
    // The order decides: an interrupted run is reported as such even when devices failed too.
    if (report.interrupted)
        return Verdict::Interrupted;
    // Tested before everyDeviceCounts, so it holds for a scan too: with expectMin 5 and 4 heard
    // the run failed. Without a count of devices heard the rule is skipped.
    if (report.heardCount && *report.heardCount < rules.expectMin)
        return Verdict::SomeFailed;
    if (report.deadlineReached)
        return Verdict::SomeFailed;
    if (!rules.everyDeviceCounts)
        return Verdict::AllWell;
    // With no devices in the report this is true, and the run ended well.
    const bool allWell = std::all_of(report.devices.cbegin(), report.devices.cend(), endedWell);
    return allWell ? Verdict::AllWell : Verdict::SomeFailed;
}
