// SPDX-License-Identifier: MIT
#pragma once

#include "discovery/DeviceScan.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>

class MacAddressLookup;

// One device of a fleet scan or query.
struct FleetDevice {
    QString ipAddress;
    bool heard = false;        // its announcement arrived while listening
    QString version;           // as announced; empty when not heard
    bool queried = false;      // the scan's query ran
    DeviceQueryResult query;

    // The version gate's answer: heard, and on the one updatable version.
    bool updatable() const;
};

struct FleetScanRequest {
    QStringList addresses;                // none: every device heard, in the order heard
    std::chrono::milliseconds listen{0};
    int maxDevices = 256;
    int jobs = 4;
    bool queryUnheard = true;             // also query named devices whose announcement never came
};

struct FleetScanResult {
    QList<FleetDevice> devices;           // named order, or the order heard
    int listenError = 0;                  // errno of the announcement socket (EADDRINUSE: port taken)
};

// Listens like the dialog (ending early once every named device was heard),
// then queries the devices as the dialog's scan does, up to request.jobs at
// once, each on its own connection.
FleetScanResult scanFleet(const FleetScanRequest &request, const MacAddressLookup &macLookup);
