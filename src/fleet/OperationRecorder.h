// SPDX-License-Identifier: MIT
#pragma once

#include "channel/OperationTracker.h"
#include "ledger/LedgerRecords.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class RunLedger;

// Records one operation's life in the ledger: its start as it begins, the
// mark before its first change, the MAC address its module named, its end,
// and the verification its watch decided. The same recorder serves the
// command-line program and the dialog; only how long it waits differs.
class OperationRecorder : public OperationTracker {
public:
    enum class Mode {
        Strict,     // waits for each write; nothing changes a module off the record:
                    // begun() and aboutToChange() fail when the write did
        Waiting,    // waits for each write, goes on whatever the ledger did
        StartOnly,  // waits for the start and the mark before a change (a worker may),
                    // hands the rest over; goes on whatever the ledger did
        Background, // waits for nothing (the GUI thread); goes on whatever the ledger did
    };

    // start: the operation's kind, program, device and version before;
    // spentBefore: time already spent on the device (its query), counted in
    // the operation's duration. watchFollows: an update that takes is
    // watched, and its verification comes through verified().
    OperationRecorder(RunLedger &ledger, OperationStart start, Mode mode, bool watchFollows,
                      std::chrono::milliseconds spentBefore = std::chrono::milliseconds(0));

    bool begun() override;
    void identified(const QString &macAddress) override;
    bool aboutToChange() override;
    void updateTaken() override;
    void ended(const OperationOutcome &outcome) override;
    void verified(Verification verification, const QString &versionAfter) override;

    // A strict recorder kept its operation from starting or changing its
    // module because another program held the ledger locked past the busy
    // wait. A recorder that goes on whatever the ledger did keeps nothing.
    bool lockedOut() const;

private:
    struct Record; // shared with the writes handed to the ledger's thread
    using Job = std::function<bool(RunLedger &, Record &)>;

    bool write(const Job &job, bool vetoes);

    RunLedger &ledger;
    const Mode mode;
    const bool watchFollows;
    const std::chrono::milliseconds spentBefore;
    std::chrono::steady_clock::time_point begin;
    std::shared_ptr<Record> record;
    bool taken = false;
};
