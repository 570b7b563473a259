// SPDX-License-Identifier: MIT
#pragma once

#include "channel/OperationOutcome.h"
#include "fleet/DeviceReport.h"
#include "ledger/LedgerRecords.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <mutex>
#include <optional>

class Ledger;

// A run's entries in the ledger: the devices it saw and the operations it
// ran, turned into records. Without a ledger (--no-ledger) it records
// nothing. A ledger that cannot be written never stops the run: the first
// problem is kept for the report and said once through `warn`. Any thread.
class FleetLedger {
public:
    using Warn = std::function<void(const QString &line)>;

    FleetLedger() = default;
    FleetLedger(Ledger *ledger, QString programName, QString programVersion, Warn warn);

    // The MAC address the ledger last saw at this address; none when unknown
    // or without a ledger. Read before the run records its own sightings.
    std::optional<QString> lastMacAt(const QString &ipAddress);
    // This module's latest update that ended "updated", for the rules on
    // record; none when it has none, or without a ledger.
    std::optional<UpdateOnRecord> latestUpdate(const QString &macAddress);
    // Every device with a known MAC address, as the run saw it; what a module
    // that named itself now tells of its earlier update (RunPolicy) is
    // recorded with it.
    void recordSightings(const QList<DeviceReport> &devices);

    // The start of an operation on the device, committed when this returns;
    // 0 when nothing was recorded.
    qint64 begin(Operation operation, bool dryRun, const DeviceReport &device);
    // verification: known already when no watch follows; none leaves it to verified().
    void complete(qint64 id, const DeviceReport &device, std::optional<Verification> verification = std::nullopt);
    // What the watch after the update decided.
    void verified(qint64 id, Verification verification, const QString &versionAfter);
    // Updates decided without a word to their modules (refused, kept back on
    // record, not answering the query), begun and ended at once.
    void recordEnded(Operation operation, bool dryRun, const QList<DeviceReport> &devices);

    std::optional<LedgerProblem> problem() const;

private:
    template <typename T> std::optional<T> checked(const auto &result);
    void note(const QString &code, const QString &message);
    void takeNotices();

    Ledger *ledger = nullptr;
    QString program;
    QString version;
    Warn warn;
    mutable std::mutex guard;
    std::optional<LedgerProblem> first;
};

// A named IP address where the ledger last saw another module than the one
// that answers there now: the device's report keeps the earlier MAC address.
void noteIdentityChange(FleetLedger &ledger, DeviceReport &device);
