// SPDX-License-Identifier: MIT
#pragma once

#include "fleet/DeviceReport.h"
#include "ledger/LedgerRecords.h"
#include "ledger/LedgerResult.h"

#include <QList>
#include <QString>

#include <functional>
#include <mutex>
#include <optional>

class Ledger;

// One program's use of the ledger over a run (a run of the command-line
// program, or the dialog's life): what it reads for the rules on record, the
// devices it sees, the operations it records (OperationRecorder), and the
// first problem the ledger had, kept for the report and said once through
// `warn`. Without a ledger (--no-ledger) it records nothing and finds
// nothing on record. Any thread.
class RunLedger {
public:
    // Told once, the first problem: a damaged ledger moved aside
    // ("moved-aside") leaves the run with a new one, any other problem
    // without the ledger; and every warning, which leaves it as it was.
    using Warn = std::function<void(const LedgerProblem &problem)>;

    RunLedger() = default;
    // name, versionText: the program's; empty for the application's own.
    // readOnly: the ledger is read, nothing is written.
    RunLedger(Ledger *ledger, QString name, QString versionText, Warn warn, bool readOnly = false);
    // Waits for the records handed over without waiting (post()): they use it.
    ~RunLedger();
    RunLedger(const RunLedger &) = delete;
    RunLedger &operator=(const RunLedger &) = delete;

    // Whether the run writes the ledger.
    bool recording() const { return ledger != nullptr && !readOnly; }
    // Why the ledger cannot take the run's records, tried before a real
    // update sends anything; none when it can, or when nothing is written. A
    // ledger locked by another program for now is no such reason: the first
    // record that meets the lock halts the rollout instead, without a second
    // busy wait (the ledger pays it once for a lock that outlasts it).
    std::optional<LedgerError> cannotRecord();

    // The MAC address the ledger last saw at this address; none when unknown
    // or without a ledger. Read before the run records its own sightings.
    std::optional<QString> lastMacAt(const QString &ipAddress);
    // This module's latest update that ended "updated", for the rules on
    // record; none when it has none, or without a ledger.
    std::optional<UpdateOnRecord> latestUpdate(const QString &macAddress);
    // Devices seen now; what a module that named itself tells of its earlier
    // update (RunPolicy::laterVerification) is recorded with it.
    void recordSightings(const QList<DeviceSighting> &sightings);
    // Operations decided without a word to their modules, begun and ended at once.
    void recordEnded(const QList<EndedOperation> &operations);

    // The start of an operation on `device`, as the run knew it before (its
    // MAC and IP address, name and version), with this run's program.
    OperationStart startOf(Operation operation, bool dryRun, const DeviceReport &device) const;

    // A ledger call's value, or none after a problem, which is noted.
    template <typename T> std::optional<T> checked(const LedgerResult<T> &result);
    // Hands job to the ledger's own thread without waiting (Ledger::post).
    void post(std::function<void()> job);
    Ledger *book() const { return ledger; }

    std::optional<LedgerProblem> problem() const;

private:
    void note(const LedgerError &error);
    void note(const QString &code, const QString &message);
    void takeNotices();

    Ledger *ledger = nullptr;
    bool readOnly = false;
    QString program;
    QString version;
    Warn warn;
    mutable std::mutex guard;
    std::optional<LedgerProblem> first;
};

// The devices of a report as sightings, those with a MAC address.
QList<DeviceSighting> sightingsOf(const QList<DeviceReport> &devices);

// A named IP address where the ledger last saw another module than the one
// that answers there now: the device's report keeps the earlier MAC address.
void noteIdentityChange(RunLedger &ledger, DeviceReport &device);

template <typename T> std::optional<T> RunLedger::checked(const LedgerResult<T> &result)
{
    takeNotices();
    if (result.ok())
        return result.value();
    note(result.error());
    return std::nullopt;
}
