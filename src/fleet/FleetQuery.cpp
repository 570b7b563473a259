// SPDX-License-Identifier: MIT
#include "fleet/FleetQuery.h"

#include "fleet/DeviceTarget.h"
#include "fleet/FleetScan.h"
#include "fleet/RunFrame.h"
#include "fleet/RunLedger.h"

namespace {
OperationOutcome queryOutcome(const FleetDevice &device)
{
    constexpr Operation query = Operation::Query;
    // Tested first: a device the deadline cut off may also lack an address or a query, and would
    // otherwise be told as not found.
    if (device.deadlineMissed)
        return OperationOutcome::notDone(query, ReasonCode::Deadline);
    // Named, and either matched nothing or nothing answers at that address.
    const bool unanswered = !device.queried || device.query.outcome.reason == ReasonCode::NoAnswer;
    // An announcement proves that a device exists, so one that was heard and then stays silent is
    // a failure, not "not found". Only a named target that was neither heard nor answered ends
    // here, or one without an address.
    if (!device.found() || (!device.announced && !device.target.isEmpty() && unanswered))
        return OperationOutcome::notFound(query, device.query.outcome.lastStep);
    // No exchange took place, so there is no last step to tell.
    if (!device.queried)
        return OperationOutcome::failed(query, ReasonCode::NoAnswer, Step::None);
    return device.query.outcome;
}
} // namespace

RunReport queryFleet(const FleetScanRequest &request, const MacAddressLookup &macLookup, RunFrame &frame)
{
    RunReport &report = frame.open();
    RunLedger &ledger = frame.ledger();
    const FleetScanResult scanned = scanFleet(request, macLookup);
    if (!frame.listened(scanned))
        return frame.close();
    for (const FleetDevice &device : scanned.devices) {
        DeviceReport reported = reportOf(device);
        reported.outcome = queryOutcome(device);
        // Must read the ledger before recordSightings() below replaces the module last seen at
        // this address.
        noteIdentityChange(ledger, reported);
        report.devices.append(reported);
    }
    ledger.recordSightings(sightingsOf(report.devices));
    return frame.close();
}
