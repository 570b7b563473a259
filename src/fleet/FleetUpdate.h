// SPDX-License-Identifier: MIT
#pragma once

#include "fleet/DeviceReport.h"
#include "fleet/FleetScan.h"
#include "update/FirmwareSettings.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class FleetLedger;
class MacAddressLookup;
class PasswordSource;
class UpdateProgress;

struct FleetUpdateRequest {
    FleetScanRequest scan;                 // targets empty: every device heard
    int jobs = FleetLimits::defaultUpdateJobs; // devices updated at once
    bool dryRun = false;                   // stop each update before the module takes its first change
    std::chrono::milliseconds verifyWait{0}; // how long each updated module is watched; 0: not at all
    std::optional<int> canary;             // these first devices to update go first, and must end well
    std::optional<int> maxFailures;        // no device starts once this many failed
    bool force = false;                    // update a module on record as waiting for its restart
    FirmwareSettings settings;
    PasswordSource *passwords = nullptr;
    UpdateProgress *progress = nullptr;
    FleetLedger *ledger = nullptr;         // none: nothing recorded
    const std::atomic<bool> *stop = nullptr;
    // A real update calls this once, before the first device is started.
    std::function<void()> updatesBegin;
    // A real update holds what this gives from the first device's start to
    // the last device's end (the sleep lock).
    std::function<std::shared_ptr<void>()> keepAwake;
};

// Listens and queries only the devices it may update (FleetScan), settles
// those it will not touch (not found, another version, no answer, ad-hoc, on
// record as waiting for its restart), then runs the dialog's update on the
// others, up to request.jobs at once, each on its own connection; a device
// named by its MAC address is updated only once the module confirmed it on
// that connection. Each module that took its update is watched for its
// announcements (UpdateVerifier) while the next ones are updated; the run
// ends once every watch is decided. A canary goes first; a failed canary,
// or too many failures, starts no further device. A dry run is that same
// update, stopped by its owner before the first command that changes the
// module.
RunReport updateFleet(const FleetUpdateRequest &request, const MacAddressLookup &macLookup);
