#pragma once

class CommandChannel;
class OperationOwner;
struct FirmwareSettings;

// The whole update of the device owner.updateDeviceIp(): internet access check,
// then boot a stored image or download one; ends with one result message
// unless the check refused the device.
void runFirmwareUpdate(OperationOwner &owner, CommandChannel &channel, const FirmwareSettings &settings);
