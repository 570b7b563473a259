// SPDX-License-Identifier: MIT
#pragma once

#include "channel/AccessMode.h"
#include "channel/OperationOutcome.h"

#include <QList>
#include <QString>

#include <chrono>
#include <optional>

struct FleetDevice;

// What a run tells about one device, whatever the command. Empty texts are
// unknown values.
struct DeviceReport {
    QString target;         // as named; empty when no target named it
    QString ipAddress;
    QString macAddress;     // normalised
    QString name;           // as the device list shows it
    AccessMode accessMode = AccessMode::Unknown;
    QString version;        // as announced
    bool heard = false;
    bool updatable = false;
    OperationOutcome outcome;
    std::chrono::milliseconds duration{0};
};

// What a run tells as a whole.
struct RunReport {
    bool dryRun = false;
    std::optional<int> heard;  // distinct devices heard; none when the run did not listen
    bool interrupted = false;
    bool deadlineReached = false;
    int listenError = 0;       // errno of the announcement socket; the run did nothing else
    QList<DeviceReport> devices;

    int count(Result result) const;
    int changedCount() const;
    bool everyDeviceEndedWell() const;
    bool someDeviceMissedTheDeadline() const;
};

// The fields that the listening and the query tell; the outcome is left to the command.
DeviceReport reportOf(const FleetDevice &device);
