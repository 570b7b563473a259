// SPDX-License-Identifier: MIT
#pragma once

#include "fleet/DeviceReport.h"

class MacAddressLookup;
class RunFrame;
struct FleetScanRequest;

// A scan or query: listens, queries, and tells how each device ended: ok
// (it answered, or asked for a password), failed, not found, or not done
// when the deadline cut it off. The ledger records the devices seen and tells
// of a named address where it last saw another module. frame: the run's
// (RunFrame), with its ledger and stop request.
RunReport queryFleet(const FleetScanRequest &request, const MacAddressLookup &macLookup, RunFrame &frame);
