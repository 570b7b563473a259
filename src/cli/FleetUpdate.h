// SPDX-License-Identifier: MIT
#pragma once

#include "cli/DeviceReport.h"
#include "cli/FleetScan.h"
#include "update/FirmwareSettings.h"

#include <QList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class PasswordSource;
class ProgressDisplay;

struct FleetUpdateRequest {
    FleetScanRequest scan;                 // targets empty: every device heard
    int jobs = 1;                          // devices updated at once
    bool dryRun = false;                   // stop each update before the module takes its first change
    FirmwareSettings settings;
    PasswordSource *passwords = nullptr;
    ProgressDisplay *progress = nullptr;
    const std::atomic<bool> *stop = nullptr;
    // A real update calls this once, before the first device is started.
    std::function<void()> updatesBegin;
    // A real update holds what this gives from the first device's start to
    // the last device's end (the sleep lock).
    std::function<std::shared_ptr<void>()> keepAwake;
};

struct FleetUpdateOutcome {
    QList<DeviceReport> devices;
    std::optional<int> heard;
    bool listeningCut = false;
    int listenError = 0;
    bool stopped = false; // a stop was requested while devices were updated
};

// Listens and queries only the devices it may update (FleetScan), settles
// those it will not touch (not found, another version, no answer, ad-hoc),
// then runs the dialog's update on the others, up to request.jobs at once,
// each on its own connection. A dry run is that same update, stopped by its
// owner before the first command that changes the module.
FleetUpdateOutcome updateFleet(const FleetUpdateRequest &request, const MacAddressLookup &macLookup);
