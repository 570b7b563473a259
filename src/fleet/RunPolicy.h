// SPDX-License-Identifier: MIT
#pragma once

#include "channel/OperationOutcome.h"
#include "fleet/DeviceReport.h"
#include "ledger/LedgerRecords.h"

#include <QDateTime>
#include <QString>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>

// The rules of a fleet run, in one place: what counts as a failure, when a
// canary passes, when a module on record is kept back or waits for its
// restart, what a later sighting makes of an earlier update, when the
// rollout halts, and the run's verdict. The ledger only keeps the facts these
// rules read; the command line only maps the verdict to an exit status.
class RunPolicy {
public:
    struct Options {
        bool dryRun = false;
        bool force = false;             // lifts the rules on record
        std::optional<int> canary;      // the first devices really updated go first and must pass
        std::optional<int> maxFailures; // no device starts once this many failed
    };

    // An update that waits for its module's restart keeps the module from a
    // second update for this long.
    static constexpr std::chrono::hours restartPendingWindow{24};

    RunPolicy() = default;
    explicit RunPolicy(Options options);

    // What the ledger's record says of a module found again on `versionHeard`
    // (its latest update that ended "updated", if any): kept back, or free
    // to be updated (none). Held: that update did not take, so the module is
    // not flashed again; RestartPending: it waits for its restart, for a day.
    // --force lifts both.
    struct KeptBack {
        Result result = Result::Held;
        ReasonCode reason = ReasonCode::None;
        QDateTime since; // when that update ended
    };
    std::optional<KeptBack> keptBack(const std::optional<UpdateOnRecord> &latest, const QString &versionHeard,
                                     const QDateTime &now) const;

    // What a sighting of the module running `versionHeard`, its MAC address
    // from its own answer, tells about its latest update that ended
    // "updated": a version other than the updatable one confirms an update
    // that was not confirmed yet; after a silent watch, the updatable
    // version means the update did not take. None: nothing to record.
    static std::optional<VerificationRecord> laterVerification(const UpdateOnRecord &latest,
                                                               const QString &versionHeard, const QDateTime &now);

    // A failure: the update went wrong, or its module did not come back on
    // the new firmware. Counted by --max-failures and the canaries.
    static bool failed(const DeviceReport &device);
    // A device that ended well (for the verdict): not a failure, and an
    // ending that leaves nothing to do for it.
    static bool endedWell(const DeviceReport &device);
    // A canary passes once its module came back on the new firmware; in a
    // dry run, once it would update.
    bool canaryPassed(const DeviceReport &device) const;
    // Whether a canary can pass at all: a real run whose updated modules are
    // not watched (verifyWait 0) never hears one announce its new firmware.
    static bool canariesCanPass(bool dryRun, std::chrono::milliseconds verifyWait);
    // A device whose update found it kept back on record: it was not really
    // updated, so it is no canary.
    static bool keptBackOnRecord(const DeviceReport &device);

    // The rollout, as devices end. Any thread.
    void deviceEnded(const DeviceReport &device); // a failure counts towards --max-failures
    void watchEnded(Verification verification);   // likewise a module that did not come back
    void canariesEnded(const QList<DeviceReport> &canaries);
    // The ledger stayed locked by another program past its busy wait: no
    // module may change off the record, and waiting again for each device
    // would not help.
    void ledgerLocked();
    RolloutHalt halt() const;
    QString haltedBy() const; // the canary that halted the rollout
    bool startsNoMore() const { return halt() != RolloutHalt::None; }

    const Options &options() const { return opts; }

    // How a run went as a whole.
    enum class Verdict { AllWell, SomeFailed, Interrupted };
    struct VerdictRules {
        bool everyDeviceCounts = true; // false for a scan, which asks for no device in particular
        int expectMin = 0;             // fewer devices heard is a failure
    };
    static Verdict verdict(const RunReport &report, const VerdictRules &rules);

private:
    void haltWith(RolloutHalt why, const QString &device = {});
    void countFailure();

    Options opts;
    std::atomic<int> failures{0};
    mutable std::mutex guard;
    RolloutHalt halted = RolloutHalt::None;
    QString haltingDevice;
};
