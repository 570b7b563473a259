// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

class CommandChannel;
class OperationOwner;

// Logs in (the user may be asked for the password), sends "lites", which
// toggles the green LED's blinking, and closes. Returns the login's status.
int toggleLed(CommandChannel &channel, OperationOwner &owner, const QString &deviceIp);
