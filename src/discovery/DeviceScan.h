// SPDX-License-Identifier: MIT
#pragma once

#include "channel/AccessMode.h"
#include "channel/DeviceEntry.h"
#include "channel/OperationOutcome.h"

#include <QString>

#include <functional>
#include <optional>

class CommandChannel;
class MacAddressLookup;
class OperationOwner;
struct AnnouncedDevice;

// What the scan learns from one announced device.
struct DeviceQueryResult {
    int login = -1;                   // the login's status (8: the device wants a password)
    OperationOutcome outcome;         // Ok with a row or a password prompt; Failed otherwise
    std::optional<DeviceEntry> entry; // the device's row; none when it yields no row
    QString macAddress;               // as the "get mac" reply or the neighbour table wrote it
    bool macFromModule = false;       // the module itself said macAddress in answer to "get mac"
    AccessMode accessMode = AccessMode::Unknown;
};

// Told what the query of each device heard found, in the order asked.
using QueriedDevice = std::function<void(const AnnouncedDevice &, const DeviceQueryResult &)>;

// Listens for announcements, queries each device heard and fills the owner's
// device list in one go. Runs on the calling (worker) thread; of its own it
// shows only what a failed login says. A password-protected device is found
// in the neighbour table through macLookup; the first form uses the system's
// ping and table.
void scanDevices(OperationOwner &owner, CommandChannel &channel, const QueriedDevice &queried = {});
void scanDevices(OperationOwner &owner, CommandChannel &channel, const MacAddressLookup &macLookup,
                 const QueriedDevice &queried = {});

// The scan's query of one device: login without ever asking for a password,
// then "get mac", "show io" and, when needed, "get wlan"; a password-protected
// device is looked up in the neighbour table instead. Leaves the connection
// closed; shows nothing. Devices may be queried in parallel, each on its own channel.
DeviceQueryResult queryAnnouncedDevice(CommandChannel &channel, const AnnouncedDevice &device,
                                       const MacAddressLookup &macLookup);
