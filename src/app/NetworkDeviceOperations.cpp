// SPDX-License-Identifier: MIT
#include "app/NetworkDeviceOperations.h"

#include "channel/LedToggle.h"
#include "channel/OperationOwner.h"
#include "channel/ProtocolTiming.h"
#include "discovery/DeviceScan.h"
#include "system/SleepInhibitor.h"
#include "update/FirmwareUpdate.h"
#include "update/InternetAccessCheck.h"

#include <optional>
#include <utility>

static_assert(ProtocolTiming().sleepLockWait == SleepInhibitor::DefaultWait,
              "a sleep lock taken without a wait of its own waits as long as the update's");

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
    // working firmware: hold the PC awake until the update has ended. An
    // update refused before it connects does not wait for logind first.
    std::optional<SleepInhibitor> awake;
    if (refusalWithoutConnection(owner, settings) == Reason::None)
        awake.emplace(QStringLiteral("TAMSEL Firmup Utility"),
                      QStringLiteral("A firmware update of a TAMSEL device is running"), timing().sleepLockWait);
    ::runFirmwareUpdate(owner, channel, settings);
}

int NetworkDeviceOperations::toggleLed(OperationOwner &owner, const QString &deviceIp)
{
    return ::toggleLed(channel, owner, deviceIp);
}

SettingsReport NetworkDeviceOperations::settingsReport() const
{
    return ::settingsReport(settings);
}
