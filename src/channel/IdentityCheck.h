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

// What the module said of its MAC address on the connection that acts.
struct ModuleIdentity {
    ReasonCode reason = ReasonCode::NoMac; // None: confirmed (or, with none expected, read)
    QString macAddress;                    // normalised; empty when the reply named none
};

// Asks the module for its MAC address and compares it with the one expected,
// if any. None when they are the same or none was expected; NotFound when the
// module has another address, NoMac when its reply names none. The
// connection is closed unless the address was confirmed.
ModuleIdentity identifyModule(CommandChannel &channel, const QString &expectedMac = {});
// The same, for a MAC address that must be confirmed: its reason alone.
ReasonCode confirmMacAddress(CommandChannel &channel, const QString &expectedMac);
