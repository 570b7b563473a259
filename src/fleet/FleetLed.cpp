// SPDX-License-Identifier: MIT
#include "fleet/FleetLed.h"

#include "fleet/DeviceTarget.h"
#include "fleet/FleetLedger.h"
#include "fleet/LedCheck.h"

RunReport checkLedOfFleet(const FleetLedRequest &request, const MacAddressLookup &macLookup)
{
    FleetScanRequest scanRequest = request.scan;
    scanRequest.scope = QueryScope::None;
    const QString target = scanRequest.targets.value(0);
    const bool byMac = DeviceTarget::isMacAddress(target);
    scanRequest.listen = byMac;
    const FleetScanResult scanned = scanFleet(scanRequest, macLookup);

    RunReport report;
    report.heardCount = scanned.heardCount;
    report.listenError = scanned.listenError;
    if (scanned.listenError != 0 || scanned.devices.isEmpty())
        return report;
    const FleetDevice &device = scanned.devices.first();
    DeviceReport checked = reportOf(device);
    checked.outcome.operation = Operation::LedCheck;
    if (device.deadlineMissed || (device.found() && scanRequest.deadline.passed())) {
        checked.outcome.result = Result::NotDone;
        checked.outcome.reason = ReasonCode::Deadline;
    } else if (!device.found()) {
        checked.outcome.result = Result::NotFound;
        checked.outcome.reason = ReasonCode::NotFound;
    } else {
        const auto start = RunDeadline::Clock::now();
        const qint64 operation = request.ledger ? request.ledger->begin(Operation::LedCheck, false, checked) : 0;
        checked.outcome = runLedCheck(device.ipAddress, byMac ? target : QString(), *request.passwords, request.stop,
                                      scanRequest.deadline, request.timing.stopCheckTick, [&] {
                                          if (request.blinking)
                                              request.blinking(device.ipAddress);
                                      });
        checked.duration += std::chrono::duration_cast<std::chrono::milliseconds>(RunDeadline::Clock::now() - start);
        if (request.ledger)
            request.ledger->complete(operation, checked);
    }
    if (request.ledger) {
        noteIdentityChange(*request.ledger, checked);
        request.ledger->recordSightings({checked});
        report.ledgerProblem = request.ledger->problem();
    }
    report.devices.append(checked);
    report.interrupted = request.stop && request.stop->load();
    report.deadlineReached = scanned.listeningCut || report.someDeviceMissedTheDeadline();
    return report;
}
