// SPDX-License-Identifier: MIT
#pragma once

#include "fleet/DeviceReport.h"
#include "fleet/FleetScan.h"
#include "fleet/FleetTiming.h"

#include <atomic>
#include <functional>

class MacAddressLookup;
class PasswordSource;
class RunFrame;

struct FleetLedRequest {
    FleetScanRequest scan;                    // the targets
    int jobs = 1;                             // LEDs checked at once
    bool dryRun = false;                      // find and confirm each device, blink none
    PasswordSource *passwords = nullptr;
    const std::atomic<bool> *stop = nullptr;
    FleetTiming timing;
    // Called as each LED blinks: from then on a stop still turns it off.
    std::function<void(const QString &ipAddress)> blinking;
};

// The LED check of the targets, up to request.jobs at once: an IP address is
// checked without listening; a MAC address is matched to a module heard that
// confirms it. A dry run logs in and confirms the MAC address, and sends no
// "lites". frame: the run's (RunFrame), with its ledger.
RunReport checkLedOfFleet(const FleetLedRequest &request, const MacAddressLookup &macLookup, RunFrame &frame);
