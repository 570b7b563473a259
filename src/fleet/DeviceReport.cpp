// SPDX-License-Identifier: MIT
#include "fleet/DeviceReport.h"

#include "discovery/DeviceName.h"
#include "fleet/FleetDevice.h"

#include <algorithm>

// Turns what a run knows of a device into a report row and sums up the rows. reportOf() sets
// neither outcome nor verification, yet the RunReport methods read just those two, so they must be
// filled in before the sums mean anything. Each sum is worked out afresh from the rows. A
// verification counts as failed only when it is Silent or NotTaken; other values do not count as
// failures.
bool verificationFailed(Verification verification)
{
    return verification == Verification::Silent || verification == Verification::NotTaken;
}

DeviceReport reportOf(const FleetDevice &device)
{
    DeviceReport report;
    report.target = device.target;
    report.ipAddress = device.ipAddress;
    report.macAddress = device.macAddress;
    report.macConfirmed = device.macConfirmed();
    // The name in the query's row comes first and keeps the spelling found there. Without a row it
    // is built from the normalised MAC address; with neither, the name is left unset.
    if (device.query.entry)
        report.name = device.query.entry->name;
    else if (!device.macAddress.isEmpty())
        report.name = deviceNameFromMacSuffix(device.macAddress.right(2));
    report.accessMode = device.accessMode();
    report.version = device.version;
    report.announced = device.announced;
    report.updatable = device.updatable();
    report.duration = device.spent;
    return report;
}

int RunReport::count(Result result) const
{
    return static_cast<int>(std::count_if(devices.cbegin(), devices.cend(),
                                          [&](const DeviceReport &device) { return device.outcome.result == result; }));
}

int RunReport::changedCount() const
{
    // Looks at the changed flag alone, whatever the result says.
    return static_cast<int>(
        std::count_if(devices.cbegin(), devices.cend(), [](const DeviceReport &device) { return device.outcome.changed; }));
}

bool RunReport::someDeviceMissedTheDeadline() const
{
    // Goes by the reason in the outcome, not by the device's deadlineMissed flag. A run without
    // devices gives false.
    return std::any_of(devices.cbegin(), devices.cend(),
                       [](const DeviceReport &device) { return device.outcome.reason == ReasonCode::Deadline; });
}

int RunReport::count(Verification verification) const
{
    return static_cast<int>(std::count_if(devices.cbegin(), devices.cend(), [&](const DeviceReport &device) {
        return device.verification == verification;
    }));
}
