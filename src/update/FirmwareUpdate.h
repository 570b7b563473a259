// SPDX-License-Identifier: MIT
#pragma once

#include "channel/OperationOutcome.h"

#include "channel/OperationTracker.h"

class CommandChannel;
class OperationOwner;
class UpdateOwner;
struct FirmwareSettings;

// The whole update of the device owner.updateDeviceIp(): internet access
// check, then boot a stored image or download one. Returns how it ended;
// shows nothing. life hears the steps, the path, the commands that install
// the update and their answer, and is asked before the first change; the
// owner may end the update at its stop points before the module took a
// command it cannot take back.
OperationOutcome updateFirmware(UpdateOwner &owner, CommandChannel &channel, const FirmwareSettings &settings,
                                OperationTracker &life = OperationTracker::nobody());

// The same update for the dialog, which ends it with its result message
// unless the update was stopped: success, failure, a refusal, or "Failed to
// read the settings." for the settings or a device that did not answer.
// Returns how it ended.
OperationOutcome runFirmwareUpdate(OperationOwner &owner, CommandChannel &channel, const FirmwareSettings &settings,
                                   OperationTracker &life = OperationTracker::nobody());
