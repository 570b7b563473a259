#pragma once

#include "channel/DeviceOperations.h"
#include "update/FirmwareSettings.h"

class CommandChannel;

// The device work exactly as the program wires it, over a channel of the
// benchmark's own, without pulling in any widget.
class CoreOperations : public DeviceOperations {
public:
    CoreOperations(CommandChannel &channel, FirmwareSettings settings);

    void scanDevices(OperationOwner &owner) override;
    void runFirmwareUpdate(OperationOwner &owner) override;
    int toggleLed(OperationOwner &owner, const QString &deviceIp) override;

private:
    CommandChannel &channel;
    const FirmwareSettings settings;
};
