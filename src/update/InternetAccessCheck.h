// SPDX-License-Identifier: MIT
#pragma once

class CommandChannel;
class OperationOwner;
struct FirmwareSettings;

// Makes sure that the device in owner.updateDeviceIp() reaches the internet:
// refuses an ad-hoc device, and settings that cannot be read or name no
// reachability host, without any traffic; logs in and has the module ping
// settings.reachabilityHost. 1 leaves the connection open in command mode
// for the caller; 0 means refused, with a message shown and the connection closed.
int checkInternetAccess(OperationOwner &owner, CommandChannel &channel, const FirmwareSettings &settings);

// The message with which checkInternetAccess refuses the update before it
// makes any connection (the device is ad-hoc, or the settings are unusable),
// or 0 when the check goes on to the device.
int refusalWithoutConnection(const OperationOwner &owner, const FirmwareSettings &settings);
