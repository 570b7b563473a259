// SPDX-License-Identifier: MIT
#pragma once

#include "channel/OperationOutcome.h"

#include <QByteArray>
#include <QString>

#include <optional>

class CommandChannel;

// Asks the module in command mode for its MAC address ("get mac") and reads
// the reply with parseMacReply; none also when the command or its reply failed.
std::optional<QByteArray> askMacAddress(CommandChannel &channel);

// Asks the module for its MAC address and compares it with the one expected.
// None when they are the same; NotFound when the module has another address,
// NoMac when its reply names none. The connection is closed unless the
// address was confirmed.
ReasonCode confirmMacAddress(CommandChannel &channel, const QString &expectedMac);
