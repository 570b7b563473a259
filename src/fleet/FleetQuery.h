// SPDX-License-Identifier: MIT
#pragma once

#include "fleet/DeviceReport.h"

class FleetLedger;
class MacAddressLookup;
struct FleetScanRequest;

// A scan or query: listens, queries, and tells how each device ended: ok
// (it answered, or asked for a password), failed, not found, or not done
// when the deadline cut it off. The ledger, when there is one, records the
// devices seen and tells of a named address where it last saw another module.
RunReport queryFleet(const FleetScanRequest &request, const MacAddressLookup &macLookup, FleetLedger *ledger = nullptr);
