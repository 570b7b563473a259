// SPDX-License-Identifier: MIT
#pragma once

#include "cli/FleetScan.h"
#include "update/FirmwareSettings.h"

#include <QList>
#include <QString>

#include <atomic>
#include <functional>

class PasswordSource;
class ProgressDisplay;

enum class UpdateResult { Updated, UpToDate, Refused, Failed, NotDone };

// How the update of one device ended.
struct DeviceUpdateReport {
    QString ipAddress;
    QString name;         // from the scan's query; empty when unknown
    QString version;      // as announced; empty when not heard
    UpdateResult result = UpdateResult::NotDone;
    QString reason;       // the program's own words, for refusals and failures without a text
    QList<int> messages;  // the numbered texts the dialog would have shown, in order
};

struct FleetUpdateRequest {
    FleetScanRequest scan;                 // addresses empty: every updatable device found
    int jobs = 1;                          // devices updated at once
    FirmwareSettings settings;
    PasswordSource *passwords = nullptr;
    ProgressDisplay *progress = nullptr;
    const std::atomic<bool> *stop = nullptr;
    std::function<void()> updatesBegin;    // called once, before the first device is started
};

struct FleetUpdateOutcome {
    QList<DeviceUpdateReport> devices;
    int listenError = 0;
    bool stopped = false; // a stop was requested while devices were updated
};

// Scans (or queries the named devices), then runs the dialog's update on each
// device that passes the version gate, up to request.jobs at once, each on its
// own connection. A named device that was not heard is refused: its version is
// unknown. A device on another version is already up to date.
FleetUpdateOutcome updateFleet(const FleetUpdateRequest &request, const MacAddressLookup &macLookup);
