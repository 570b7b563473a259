// SPDX-License-Identifier: MIT
#pragma once

#include "channel/AccessMode.h"
#include "channel/OperationOutcome.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <chrono>
#include <optional>

struct FleetDevice;

// What a run tells about one device, whatever the command. Empty texts are
// unknown values.
struct DeviceReport {
    QString target;         // as named; empty when no target named it
    QString ipAddress;
    QString macAddress;     // normalised
    bool macConfirmed = false; // the module itself named macAddress (its answer to "get mac")
    QString name;           // as the device list shows it
    AccessMode accessMode = AccessMode::Unknown;
    QString version;        // as announced
    bool announced = false;
    bool updatable = false;
    OperationOutcome outcome;
    std::chrono::milliseconds duration{0};
    std::optional<Verification> verification; // update: what its announcements said after it
    QString versionAfter;       // Confirmed: the version announced
    QString previousMacAddress; // an IP target where the ledger last saw another module
    QDateTime keptBackSince;    // RestartPending, Held: when the update on record that keeps it back ended
};

// A watch that ended silent or not taken: the update counts as failed.
bool verificationFailed(Verification verification);

// Why a rollout stopped starting devices.
enum class RolloutHalt { None, CanaryFailed, MaxFailures, LedgerLocked };

struct RolloutReport {
    std::optional<int> canary;      // --canary
    std::optional<int> maxFailures; // --max-failures
    RolloutHalt halt = RolloutHalt::None;
    QString haltedBy;               // CanaryFailed: the canary that did not pass
};

// A ledger that could not be written, or was found damaged and started anew;
// told as it happens also: a warning ("warning"), which is no problem of the
// run's report.
struct LedgerProblem {
    QString code;    // "unavailable", "write-failed", "moved-aside" or "warning"
    QString message;

    // The run goes on with a ledger: a new one after a damaged file was moved
    // aside, or the same after a warning.
    bool keepsLedger() const { return code == u"moved-aside" || code == u"warning"; }
};

// What a run tells as a whole.
struct RunReport {
    QDateTime started;              // UTC; invalid when the run never began
    bool dryRun = false;
    std::optional<int> heardCount;  // distinct devices heard; none when the run did not listen
    bool interrupted = false;
    bool deadlineReached = false;
    int listenError = 0;       // errno of the announcement socket; the run did nothing else
    QList<DeviceReport> devices;
    RolloutReport rollout;
    std::optional<LedgerProblem> ledgerProblem;
    int verificationPortError = 0; // errno of an announcement port the watches could not hold

    int count(Result result) const;
    int count(Verification verification) const;
    int changedCount() const;
    bool someDeviceMissedTheDeadline() const;
};

// The fields that the listening and the query tell; the outcome is left to the command.
DeviceReport reportOf(const FleetDevice &device);
