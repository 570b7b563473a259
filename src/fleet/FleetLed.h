// SPDX-License-Identifier: MIT
#pragma once

#include "fleet/DeviceReport.h"
#include "fleet/FleetScan.h"
#include "fleet/FleetTiming.h"

#include <atomic>
#include <functional>

class FleetLedger;
class MacAddressLookup;
class PasswordSource;

struct FleetLedRequest {
    FleetScanRequest scan;                    // one target
    PasswordSource *passwords = nullptr;
    FleetLedger *ledger = nullptr;            // none: nothing recorded
    const std::atomic<bool> *stop = nullptr;
    FleetTiming timing;
    // Called once the LED blinks: from then on a stop still turns it off.
    std::function<void(const QString &ipAddress)> blinking;
};

// The LED check of the one target: an IP address is checked without
// listening; a MAC address is matched to a module heard that confirms it.
RunReport checkLedOfFleet(const FleetLedRequest &request, const MacAddressLookup &macLookup);
