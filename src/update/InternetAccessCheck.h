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
