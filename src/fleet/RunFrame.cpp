// SPDX-License-Identifier: MIT
#include "fleet/RunFrame.h"

#include "fleet/FleetScan.h"
#include "fleet/RunLedger.h"

// Builds one run's report in stages: open() stamps the start, listened() adds what was heard,
// close() settles how the run ended. endedAtOnce() may run on another thread meanwhile, so it
// makes a fresh report and leaves the one being filled alone.
RunFrame::RunFrame(const std::atomic<bool> *stopRequest, RunLedger &ledger, bool dryRunAsked)
    : stop(stopRequest), runLedger(ledger), dryRun(dryRunAsked)
{
    opened.dryRun = dryRun;
}

RunReport &RunFrame::open()
{
    started = QDateTime::currentDateTimeUtc();
    opened.started = started;
    // Released after started is written: whoever reads begun as true with acquire also sees the
    // whole start time.
    begun.store(true, std::memory_order_release);
    return opened;
}

bool RunFrame::listened(const FleetScanResult &scanned)
{
    opened.heardCount = scanned.heardCount;
    opened.listenError = scanned.listenError;
    listeningCut = scanned.listeningCut;
    return scanned.listenError == 0;
}

RunReport RunFrame::close()
{
    opened.interrupted = stopRequested();
    opened.deadlineReached = listeningCut || opened.someDeviceMissedTheDeadline();
    opened.ledgerProblem = runLedger.problem();
    return opened;
}

RunReport RunFrame::endedAtOnce() const
{
    RunReport report;
    if (begun.load(std::memory_order_acquire))
        report.started = started;
    report.dryRun = dryRun;
    report.interrupted = true;
    report.ledgerProblem = runLedger.problem();
    return report;
}
