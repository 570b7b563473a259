// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

class CommandChannel;

// Sends a settings command and polls for "AOK" (0) or "ERR:" (4); 5 when the
// polls pass without either, 2 when it cannot be sent, 9/1/-1 from a receive.
int sendSetCommand(CommandChannel &channel, const QString &command);

// "show io": 6 when bit 0x200 of the I/O value is set, 7 when clear; -1, 9 or 1
// on failure.
int queryIoState(CommandChannel &channel);
