// SPDX-License-Identifier: MIT
#pragma once

#include "channel/OperationOutcome.h"
#include "channel/OperationTracker.h"

#include <optional>

class CommandChannel;
class UpdateOwner;
struct FirmwareSettings;

// Makes sure that the device in owner.updateDeviceIp() reaches the internet:
// refuses an ad-hoc device, and settings that cannot be read or name no
// reachability host, without any traffic; logs in, confirms the module's MAC
// address when the owner expects one, and has the module ping
// settings.reachabilityHost. None leaves the connection open in command mode
// for the caller; otherwise the update ends so, with the connection closed.
// life hears the steps it reaches and the MAC address the module named.
std::optional<OperationOutcome> internetAccessRefusal(UpdateOwner &owner, CommandChannel &channel,
                                                      const FirmwareSettings &settings,
                                                      OperationTracker &life = OperationTracker::nobody());

// Why the check refuses the update before it makes any connection (AdHoc,
// or Settings when the settings are unusable); None when it goes on to the device.
ReasonCode refusalWithoutConnection(const UpdateOwner &owner, const FirmwareSettings &settings);
