// SPDX-License-Identifier: MIT
#pragma once

#include "fleet/DeviceReport.h"
#include "fleet/FleetScan.h"
#include "update/FirmwareSettings.h"

#include <atomic>
#include <functional>
#include <memory>

class MacAddressLookup;
class PasswordSource;
class UpdateProgress;

struct FleetUpdateRequest {
    FleetScanRequest scan;                 // targets empty: every device heard
    int jobs = FleetLimits::defaultUpdateJobs; // devices updated at once
    bool dryRun = false;                   // stop each update before the module takes its first change
    FirmwareSettings settings;
    PasswordSource *passwords = nullptr;
    UpdateProgress *progress = nullptr;
    const std::atomic<bool> *stop = nullptr;
    // A real update calls this once, before the first device is started.
    std::function<void()> updatesBegin;
    // A real update holds what this gives from the first device's start to
    // the last device's end (the sleep lock).
    std::function<std::shared_ptr<void>()> keepAwake;
};

// Listens and queries only the devices it may update (FleetScan), settles
// those it will not touch (not found, another version, no answer, ad-hoc),
// then runs the dialog's update on the others, up to request.jobs at once,
// each on its own connection; a device named by its MAC address is updated
// only once the module confirmed it on that connection. A dry run is that
// same update, stopped by its owner before the first command that changes
// the module.
RunReport updateFleet(const FleetUpdateRequest &request, const MacAddressLookup &macLookup);
