// SPDX-License-Identifier: MIT
#include "fleet/RunFrame.h"

#include "fleet/FleetScan.h"
#include "fleet/RunLedger.h"

RunFrame::RunFrame(const std::atomic<bool> *stopRequest, RunLedger &runLedger, bool dryRun)
    : stop(stopRequest), ledger(runLedger)
{
    opened.started = QDateTime::currentDateTimeUtc();
    opened.dryRun = dryRun;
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
    opened.ledgerProblem = ledger.problem();
    return opened;
}
