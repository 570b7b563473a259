/*
 * Forwards each device operation to the free function of the same name, over one channel that is
 * held by reference and must outlive the object.
 */
#include "CoreOperations.h"

#include "channel/LedToggle.h"
#include "discovery/DeviceScan.h"
#include "update/FirmwareUpdate.h"

#include <utility>

CoreOperations::CoreOperations(CommandChannel &commandChannel, FirmwareSettings firmwareSettings)
    : channel(commandChannel), settings(std::move(firmwareSettings))
{
}

void CoreOperations::scanDevices(OperationOwner &owner)
{
    ::scanDevices(owner, channel);
}

void CoreOperations::runFirmwareUpdate(OperationOwner &owner)
{
    ::runFirmwareUpdate(owner, channel, settings);
}

int CoreOperations::toggleLed(OperationOwner &owner, const QString &deviceIp)
{
    // The leading :: selects the free function; the plain name would find this member.
    return ::toggleLed(channel, owner, deviceIp);
}
