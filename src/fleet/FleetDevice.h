// SPDX-License-Identifier: MIT
#pragma once

#include "channel/AccessMode.h"
#include "discovery/DeviceScan.h"

#include <QString>

#include <chrono>

// One device of a fleet run: a device heard, or a target named by the user.
struct FleetDevice {
    QString target;                   // as named, normalised (DeviceTarget); empty when no target named it
    QString ipAddress;                // empty: a MAC address that matched no device heard
    bool announced = false;            // its announcement arrived while listening
    QString version;                  // as announced; empty when not heard
    QString macAddress;               // normalised; from "get mac", or the neighbour table for a locked module
    bool queried = false;             // the scan's query ran
    DeviceQueryResult query;
    bool deadlineMissed = false;      // it needed a query or a match that the deadline cut off
    std::chrono::milliseconds spent{0}; // time of its exchanges so far

    bool found() const { return !ipAddress.isEmpty(); }
    // PasswordLocked when it asked for a password, else what the query found.
    AccessMode accessMode() const { return query.accessMode; }
    // An update would start: heard on the updatable version and not in ad-hoc
    // mode (a password-locked device counts).
    bool updatable() const;
    // The module itself confirmed macAddress in answer to "get mac".
    bool macConfirmed() const { return query.macFromModule; }
};
