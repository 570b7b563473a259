// SPDX-License-Identifier: MIT
#pragma once

#include "channel/DeviceOperations.h"
#include "update/FirmwareSettings.h"

class CommandChannel;

// The program's device work: real modules over the given command channel.
class NetworkDeviceOperations : public DeviceOperations {
public:
    NetworkDeviceOperations(CommandChannel &channel, FirmwareSettings settings);

    void scanDevices(OperationOwner &owner) override;
    void runFirmwareUpdate(OperationOwner &owner) override;
    int toggleLed(OperationOwner &owner, const QString &deviceIp) override;
    SettingsReport settingsReport() const override;

private:
    CommandChannel &channel;
    const FirmwareSettings settings;
};
