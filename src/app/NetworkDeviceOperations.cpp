#include "app/NetworkDeviceOperations.h"

#include "channel/LedToggle.h"
#include "discovery/DeviceScan.h"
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
    ::runFirmwareUpdate(owner, channel, settings);
}

int NetworkDeviceOperations::toggleLed(OperationOwner &owner, const QString &deviceIp)
{
    return ::toggleLed(channel, owner, deviceIp);
}
