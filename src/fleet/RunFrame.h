// SPDX-License-Identifier: MIT
#pragma once

#include "fleet/DeviceReport.h"

#include <QDateTime>

#include <atomic>

class RunLedger;
struct FleetScanResult;

// Opens and closes the report of every fleet command (scan, query, LED
// check, update) in one place: when it started and what its listening found,
// then whether a stop or the deadline cut it short and what the ledger had to
// say, whatever the command did in between. The caller makes it with the
// run's ledger and hands it to the command, which opens it as it begins; the
// report that a signal leaves when it ends the process at once comes from it
// too.
class RunFrame {
public:
    // ledger: one without a Ledger when nothing is recorded.
    RunFrame(const std::atomic<bool> *stop, RunLedger &ledger, bool dryRun);
    RunFrame(const RunFrame &) = delete;
    RunFrame &operator=(const RunFrame &) = delete;

    RunLedger &ledger() const { return runLedger; }
    // The run begins now: its report, to be filled in. Once.
    RunReport &open();
    RunReport &report() { return opened; }
    // What the listening found. False when the announcement port could not be
    // listened on: the run does nothing else.
    bool listened(const FleetScanResult &scanned);
    bool stopRequested() const { return stop && stop->load(); }
    // The report as the run ends.
    RunReport close();
    // The report of a run that a signal ends at once, from the signal's
    // thread: when the run began (none before it began), what the ledger had
    // to say by then, and no devices.
    RunReport endedAtOnce() const;

private:
    const std::atomic<bool> *stop;
    RunLedger &runLedger;
    const bool dryRun;
    QDateTime started;             // set once, before begun
    std::atomic<bool> begun{false};
    RunReport opened;
    bool listeningCut = false;
};
