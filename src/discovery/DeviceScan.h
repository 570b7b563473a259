// SPDX-License-Identifier: MIT
#pragma once

#include "channel/DeviceEntry.h"

#include <QString>

#include <optional>

class CommandChannel;
class MacAddressLookup;
class OperationOwner;
struct AnnouncedDevice;

// Listens for announcements, queries each device heard and fills the owner's
// device list in one go. Runs on the calling (worker) thread; shows no message
// of its own. A password-protected device is found in the neighbour table
// through macLookup; the first form uses the system's ping and table.
void scanDevices(OperationOwner &owner, CommandChannel &channel);
void scanDevices(OperationOwner &owner, CommandChannel &channel, const MacAddressLookup &macLookup);

// What the scan learns from one announced device.
struct DeviceQueryResult {
    int login = -1;                   // enterCommandMode's status (8: the device wants a password)
    std::optional<DeviceEntry> entry; // the device's row; none when it yields no row
    QString macAddress;               // as the "get mac" reply or the neighbour table wrote it
};

// The scan's query of one device: login without ever asking for a password,
// then "get mac", "show io" and, when needed, "get wlan"; a password-protected
// device is looked up in the neighbour table instead. Leaves the connection
// closed. Devices may be queried in parallel, each on its own channel.
DeviceQueryResult queryAnnouncedDevice(CommandChannel &channel, OperationOwner &owner,
                                       const AnnouncedDevice &device, const MacAddressLookup &macLookup);
