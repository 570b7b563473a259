// SPDX-License-Identifier: MIT
#include "fleet/FleetQuery.h"

#include "fleet/DeviceTarget.h"
#include "fleet/FleetLedger.h"
#include "fleet/FleetScan.h"

namespace {
OperationOutcome queryOutcome(const FleetDevice &device)
{
    OperationOutcome outcome = device.query.outcome;
    outcome.operation = Operation::Query;
    if (!device.queried) {
        outcome.result = Result::Failed;
        outcome.reason = ReasonCode::NoAnswer;
    }
    if (device.deadlineMissed) {
        outcome.result = Result::NotDone;
        outcome.reason = ReasonCode::Deadline;
    } else if (!device.found() || (!device.announced && !device.target.isEmpty() && outcome.reason == ReasonCode::NoAnswer)) {
        // Named, and either matched nothing or nothing answers at that address.
        outcome.result = Result::NotFound;
        outcome.reason = ReasonCode::NotFound;
    }
    return outcome;
}
} // namespace

RunReport queryFleet(const FleetScanRequest &request, const MacAddressLookup &macLookup, FleetLedger *ledger)
{
    const FleetScanResult scanned = scanFleet(request, macLookup);
    RunReport report;
    report.heardCount = scanned.heardCount;
    report.listenError = scanned.listenError;
    if (scanned.listenError != 0)
        return report;
    for (const FleetDevice &device : scanned.devices) {
        DeviceReport reported = reportOf(device);
        reported.outcome = queryOutcome(device);
        if (ledger)
            noteIdentityChange(*ledger, reported);
        report.devices.append(reported);
    }
    if (ledger) {
        ledger->recordSightings(report.devices);
        report.ledgerProblem = ledger->problem();
    }
    report.deadlineReached = scanned.listeningCut || report.someDeviceMissedTheDeadline();
    return report;
}
