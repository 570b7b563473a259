// SPDX-License-Identifier: MIT
#pragma once

#include "channel/OperationOwner.h"
#include "cli/DeviceResult.h"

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
    QString accessMode;     // code: "ad-hoc", "access-point", "infrastructure", "password-locked"
    QString accessModeText; // as the device list shows it, in the user's language
    QString version;        // as announced
    bool heard = false;
    bool updatable = false;
    DeviceResult result = DeviceResult::NotDone;
    Reason reason = Reason::None;
    QList<int> messages;    // the numbered texts the dialog would have shown, in order
    bool changed = false;   // the module took a command that changes it
    std::optional<OperationOwner::UpdatePath> path;
    std::chrono::milliseconds duration{0};
};

// What a run tells as a whole.
struct RunReport {
    QString command;           // "scan", "query", "led" or "update"
    bool dryRun = false;
    std::optional<int> heard;  // distinct devices heard; none when the run did not listen
    bool interrupted = false;
    bool deadlineReached = false;
    QList<DeviceReport> devices;
};

// The fields that the listening and the query tell; the result is left to the command.
DeviceReport reportOf(const FleetDevice &device);

// "ad-hoc", "access-point", "infrastructure", "password-locked", or empty.
QString accessModeCode(const QString &accessModeText);
// "boot-image" or "download".
QString pathCode(OperationOwner::UpdatePath path);
