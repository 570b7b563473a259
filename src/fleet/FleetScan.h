// SPDX-License-Identifier: MIT
#pragma once

#include "fleet/FleetDevice.h"
#include "fleet/FleetLimits.h"
#include "fleet/RunDeadline.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

class MacAddressLookup;

// Which devices get the scan's query (no password, read-only).
enum class QueryScope {
    Every,            // scan and query: every device the run is about
    UpdatableVersion, // update: only those on the one version the update takes
    None,             // led: a query only where a MAC address must be matched
};

struct FleetScanRequest {
    QStringList targets;                  // normalised IP and MAC addresses; none: every device heard
    bool listen = true;                   // false: no announcement is awaited (led of an IP address)
    std::chrono::milliseconds listenTime{0};
    int maxDevices = FleetLimits::defaultMaxDevices;
    int jobs = FleetLimits::defaultQueryJobs;
    QueryScope scope = QueryScope::Every;
    bool queryUnheard = false;            // also query IP targets whose announcement never came
    RunDeadline deadline;
};

struct FleetScanResult {
    QList<FleetDevice> devices;           // the targets in the order named, or the devices in the order heard
    std::optional<int> heardCount;        // distinct devices heard; none when nothing was listened for
    bool listeningCut = false;            // the deadline ended the listening early
    int listenError = 0;                  // errno of the announcement socket (EADDRINUSE: port taken)
};

// Whether the listening ends once every target was heard: only IP
// addresses can be; a MAC address is matched to a device after the listening.
bool listeningEndsEarly(const QStringList &targets);

// Listens (ending early once every IP target was heard, and at the
// deadline), then queries devices as the dialog's scan does, up to
// request.jobs at once, each on its own connection, and matches MAC targets
// to the modules that confirm them (DevicePool).
FleetScanResult scanFleet(const FleetScanRequest &request, const MacAddressLookup &macLookup);
