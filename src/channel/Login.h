// SPDX-License-Identifier: MIT
#pragma once

#include "channel/OperationOutcome.h"

#include <QString>

class CommandChannel;
class OperationOwner;
class PasswordOwner;

// How a login went. A status other than 0 leaves the connection closed.
struct LoginOutcome {
    int status = -1;                // enterCommandMode's status: 0 in command mode
    ReasonCode reason = ReasonCode::None;   // why it failed
    Step lastStep = Step::None;     // Connect, Login or CommandMode

    bool succeeded() const { return status == 0; }
    // The outcome of an operation that ended with this failed login.
    OperationOutcome failedOutcome(Operation operation) const;
};

// Connects to the module's command port, answers its password prompt and
// enters command mode with "$$$". passwords: where the password comes from;
// none: a password prompt ends the login with PasswordRequired (8), nothing
// sent. A password that the module rejects is emptied in its owner. Shows
// nothing: the caller tells its owner what came of it.
LoginOutcome logIn(CommandChannel &channel, const QString &deviceIp, PasswordOwner *passwords);

// The same login for the dialog, which shows what a failed login says.
// noPasswordPrompt == 1 never asks the user. Returns the status.
int enterCommandMode(CommandChannel &channel, OperationOwner &owner, const QString &deviceIp,
                     int noPasswordPrompt);
