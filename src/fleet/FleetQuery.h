// SPDX-License-Identifier: MIT
#pragma once

#include "fleet/DeviceReport.h"

class MacAddressLookup;
struct FleetScanRequest;

// A scan or query: listens, queries, and tells how each device ended: ok
// (it answered, or asked for a password), failed, not found, or not done
// when the deadline cut it off.
RunReport queryFleet(const FleetScanRequest &request, const MacAddressLookup &macLookup);
