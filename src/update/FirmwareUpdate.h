// SPDX-License-Identifier: MIT
#pragma once

class CommandChannel;
class OperationOwner;
struct FirmwareSettings;

// The whole update of the device owner.updateDeviceIp(): internet access check,
// then boot a stored image or download one; ends with one result message
// unless the check refused the device or owner.stopRequested() ended it
// before the module took a command it cannot take back: success, failure, or
// "Failed to read the settings." when the download path finds an FTP setting empty.
// The owner hears which path the update takes and each command that changed
// the module (OperationOwner).
void runFirmwareUpdate(OperationOwner &owner, CommandChannel &channel, const FirmwareSettings &settings);
