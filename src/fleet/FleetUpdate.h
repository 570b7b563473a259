// SPDX-License-Identifier: MIT
#pragma once

#include "fleet/DeviceReport.h"
#include "fleet/FleetScan.h"
#include "fleet/FleetTiming.h"
#include "update/FirmwareSettings.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class MacAddressLookup;
class PasswordSource;
class RunFrame;
class UpdateProgress;

struct FleetUpdateRequest {
    FleetScanRequest scan;                 // targets empty: every device heard
    int jobs = FleetLimits::defaultUpdateJobs; // devices updated at once
    bool dryRun = false;                   // stop each update before the module takes its first change
    std::chrono::milliseconds verifyWait{0}; // how long each updated module is watched; 0: not at all
    std::optional<int> canary;             // the first devices really updated go first, and must pass
    std::optional<int> maxFailures;        // no device starts once this many failed
    bool force = false;                    // update a module that the ledger's record keeps back
    FleetTiming timing;
    FirmwareSettings settings;
    PasswordSource *passwords = nullptr;
    UpdateProgress *progress = nullptr;
    const std::atomic<bool> *stop = nullptr;
    // A real update calls this once, before the first device is started.
    std::function<void()> updatesBegin;
    // A real update holds what this gives from the moment its first device
    // is reached to the run's end (the sleep lock, KeepAwake).
    std::function<std::shared_ptr<void>()> keepAwake;
};

// Listens and queries only the devices it may update (FleetScan), settles
// those it will not touch (not found, another version, no answer, ad-hoc,
// kept back by the ledger's record), then runs the dialog's update on the
// others, up to request.jobs at once, each on its own connection; a device
// named by its MAC address is updated only once the module confirmed it on
// that connection, and one whose MAC address only that connection can tell
// (a password-locked module) is looked up on record there, before any
// change. Each module asked to install its update is watched for its
// announcements (UpdateVerifier) while the next ones are updated; the run
// ends once every watch is decided. The rules (canaries, failures, the
// record) are RunPolicy's. A dry run is that same update, stopped by its
// owner before the first command that changes the module. frame: the run's
// (RunFrame), with its ledger: what is recorded and what is on record.
RunReport updateFleet(const FleetUpdateRequest &request, const MacAddressLookup &macLookup, RunFrame &frame);
