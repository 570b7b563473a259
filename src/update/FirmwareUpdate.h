// SPDX-License-Identifier: MIT
#pragma once

#include "channel/OperationOutcome.h"

class CommandChannel;
class OperationOwner;
class UpdateOwner;
struct FirmwareSettings;

// The whole update of the device owner.updateDeviceIp(): internet access
// check, then boot a stored image or download one. Returns how it ended;
// shows nothing. The owner hears which path the update takes and each
// command that changed the module, and may end it at its stop points
// before the module took a command it cannot take back.
OperationOutcome updateFirmware(UpdateOwner &owner, CommandChannel &channel, const FirmwareSettings &settings);

// The same update for the dialog, which ends it with its result message
// unless the update was stopped: success, failure, a refusal, or "Failed to
// read the settings." for the settings or a device that did not answer.
// Returns how it ended.
OperationOutcome runFirmwareUpdate(OperationOwner &owner, CommandChannel &channel, const FirmwareSettings &settings);
