// SPDX-License-Identifier: MIT
#include "app/NetworkDeviceOperations.h"

#include "channel/LedToggle.h"
#include "discovery/DeviceScan.h"
#include "system/SleepInhibitor.h"
#include "update/FirmwareUpdate.h"

#include <utility>

NetworkDeviceOperations::NetworkDeviceOperations(CommandChannel &commandChannel, FirmwareSettings firmwareSettings)
    : channel(commandChannel), settings(std::move(firmwareSettings))
{
}

void NetworkDeviceOperations::scanDevices(OperationOwner &owner)
{
    ::scanDevices(owner, channel);
}

void NetworkDeviceOperations::runFirmwareUpdate(OperationOwner &owner)
{
    // A suspend in the middle of a download could leave the module without
    // working firmware: hold the PC awake until the update has ended.
    const SleepInhibitor awake(QStringLiteral("TAMSEL Firmup Utility"),
                               QStringLiteral("A firmware update of a TAMSEL device is running"));
    ::runFirmwareUpdate(owner, channel, settings);
}

int NetworkDeviceOperations::toggleLed(OperationOwner &owner, const QString &deviceIp)
{
    return ::toggleLed(channel, owner, deviceIp);
}
