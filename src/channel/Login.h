// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

class CommandChannel;
class OperationOwner;

// Connects to the module's command port, answers its password prompt and
// enters command mode with "$$$". 0 leaves the connection open in command
// mode; every other status leaves it closed. noPasswordPrompt == 1 never asks
// the user: a prompt then gives PasswordRequired (8), and so does a prompt
// that finds no password when the owner sends no empty line.
int enterCommandMode(CommandChannel &channel, OperationOwner &owner, const QString &deviceIp,
                     int noPasswordPrompt);
