// SPDX-License-Identifier: MIT
#pragma once

#include "cli/RunDeadline.h"
#include "discovery/DeviceScan.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

class MacAddressLookup;

// One device of a fleet run: a device heard, or a target named by the user.
struct FleetDevice {
    QString target;                   // as named, normalised (DeviceTarget); empty when no target named it
    QString ipAddress;                // empty: a MAC address that matched no device heard
    bool heard = false;               // its announcement arrived while listening
    QString version;                  // as announced; empty when not heard
    QString macAddress;               // normalised, from the query or the neighbour table; empty when unknown
    bool queried = false;             // the scan's query ran
    DeviceQueryResult query;
    bool deadlineMissed = false;      // it needed a query or a match that the deadline cut off
    std::chrono::milliseconds spent{0}; // time of its exchanges so far

    bool found() const { return !ipAddress.isEmpty(); }
    // The device's access mode as the list shows it: "Pass Locked" when it
    // asked for a password, else what the query found; empty when unknown.
    QString accessModeText() const;
    // An update would start: heard on the updatable version and not in ad-hoc
    // mode (a password-locked device counts).
    bool updatable() const;
};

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
    int maxDevices = 256;
    int jobs = 4;
    QueryScope scope = QueryScope::Every;
    bool queryUnheard = false;            // also query IP targets whose announcement never came
    RunDeadline deadline;
};

struct FleetScanResult {
    QList<FleetDevice> devices;           // the targets in the order named, or the devices in the order heard
    std::optional<int> heard;             // distinct devices heard; none when nothing was listened for
    bool listeningCut = false;            // the deadline ended the listening early
    int listenError = 0;                  // errno of the announcement socket (EADDRINUSE: port taken)
};

// Listens (ending early once every IP target was heard, and at the
// deadline), matches MAC targets to devices heard, and queries devices as the
// dialog's scan does, up to request.jobs at once, each on its own connection.
// A MAC target is matched through the neighbour table as it stands, then
// through the query of the devices heard on the updatable version, then,
// while one is still unmatched, through the query of the others. A device
// that two targets name is listed once, under the first.
FleetScanResult scanFleet(const FleetScanRequest &request, const MacAddressLookup &macLookup);
