// SPDX-License-Identifier: MIT
#pragma once

#include "fleet/DeviceReport.h"

#include <atomic>

class RunLedger;
struct FleetScanResult;

// Opens and closes the report of every fleet command (scan, query, LED
// check, update) in one place: when it started and what its listening found,
// then whether a stop or the deadline cut it short and what the ledger had to
// say, whatever the command did in between.
class RunFrame {
public:
    RunFrame(const std::atomic<bool> *stop, RunLedger &ledger, bool dryRun);

    RunReport &report() { return opened; }
    // What the listening found. False when the announcement port could not be
    // listened on: the run does nothing else.
    bool listened(const FleetScanResult &scanned);
    bool stopRequested() const { return stop && stop->load(); }
    // The report as the run ends.
    RunReport close();

private:
    const std::atomic<bool> *stop;
    RunLedger &ledger;
    RunReport opened;
    bool listeningCut = false;
};
