// SPDX-License-Identifier: MIT
#include "fleet/FleetLed.h"

#include "channel/OperationLife.h"
#include "fleet/DeviceTarget.h"
#include "fleet/LedCheck.h"
#include "fleet/OperationRecorder.h"
#include "fleet/ParallelJobs.h"
#include "fleet/RunFrame.h"
#include "fleet/RunLedger.h"

namespace {
constexpr Operation led = Operation::LedCheck;

// One device's check, or how it ended without one.
void checkOne(const FleetLedRequest &request, RunLedger &ledger, const FleetDevice &device, DeviceReport &checked)
{
    // The deadline is tested before the stop, so Deadline is told when both hold. A target without
    // an address counts as Deadline only if the scan itself was cut off; if the listening ran to
    // its end without it, a deadline that passes later does not hide that it was not found.
    if (device.deadlineMissed || (device.found() && request.scan.deadline.passed())) {
        checked.outcome = OperationOutcome::notDone(led, ReasonCode::Deadline);
        return;
    }
    if (request.stop && request.stop->load()) {
        checked.outcome = OperationOutcome::notDone(led, ReasonCode::Interrupted);
        return;
    }
    if (!device.found()) {
        checked.outcome = OperationOutcome::notFound(led);
        return;
    }
    OperationLife life;
    // A blink changes nothing that lasts: a dry run leaves nothing on record.
    if (ledger.recording() && !request.dryRun) {
        // Attached before begun(), so that the recorder hears the whole life of the check.
        life.attach(std::make_unique<OperationRecorder>(ledger, ledger.startOf(led, false, checked),
                                                        OperationRecorder::Mode::Waiting, false, checked.duration));
    }
    const auto began = RunDeadline::Clock::now();
    // The answer is not looked at: the check goes ahead whatever the recorder says, while
    // DeviceUpdateJob::run() stops here when begun() is false.
    life.begun();
    // Only a target named by MAC address gives the check a module to expect.
    const QString expectedMac = DeviceTarget::isMacAddress(device.target) ? device.target : QString();
    checked.outcome = runLedCheck(device.ipAddress, expectedMac, *request.passwords,
                                  {request.stop, request.scan.deadline, request.dryRun, request.timing.stopCheckTick},
                                  life, [&] {
                                      if (request.blinking)
                                          request.blinking(device.ipAddress);
                                  });
    // Added to the time the report already holds, and before ended(), so that the duration is
    // complete when the trackers hear of the end.
    checked.duration += std::chrono::duration_cast<std::chrono::milliseconds>(RunDeadline::Clock::now() - began);
    life.ended(checked.outcome);
}
} // namespace

RunReport checkLedOfFleet(const FleetLedRequest &request, const MacAddressLookup &macLookup, RunFrame &frame)
{
    QList<DeviceReport> &devices = frame.open().devices;
    RunLedger &ledger = frame.ledger();
    FleetScanRequest scanRequest = request.scan;
    // The scan only finds the devices; the check makes its own connection to each one.
    scanRequest.scope = QueryScope::None;
    // Addresses need no announcement; MAC addresses are matched to devices heard.
    scanRequest.listen = DeviceTarget::namesMacAddress(scanRequest.targets);
    const FleetScanResult scanned = scanFleet(scanRequest, macLookup);
    if (!frame.listened(scanned))
        return frame.close();

    // Every report is appended before the jobs start, in the scan's order: an index then means the
    // same device in both lists, and no later append can move the elements the jobs write to.
    for (const FleetDevice &device : scanned.devices)
        devices.append(reportOf(device));
    DeviceReport *reports = devices.data(); // detached once: each job writes its own element
    runInParallel(static_cast<int>(scanned.devices.size()), request.jobs,
                  [&](int index) { checkOne(request, ledger, scanned.devices.at(index), reports[index]); });
    // Reads which module the ledger last saw at the address, so it must come before
    // recordSightings(), which puts the present one there.
    for (DeviceReport &checked : devices)
        noteIdentityChange(ledger, checked);
    ledger.recordSightings(sightingsOf(devices));
    return frame.close();
}
