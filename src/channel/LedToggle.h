// SPDX-License-Identifier: MIT
#pragma once

#include "channel/OperationOutcome.h"
#include "channel/OperationTracker.h"

#include <QString>

class CommandChannel;
class OperationOwner;
class PasswordOwner;

// Logs in (passwords may be asked for one), confirms the module's MAC address
// when one is expected, sends "lites", which toggles the green LED's
// blinking, and closes. Ok with the step Blink once "lites" went out; a
// login that failed, or a module with another MAC address, ends Failed
// without "lites". Shows nothing; life hears the steps.
OperationOutcome toggleLedOnce(CommandChannel &channel, const QString &deviceIp, PasswordOwner &passwords,
                               const QString &expectedMac = {}, OperationTracker &life = OperationTracker::nobody());
// The same up to "lites", which it does not send: whether the LED could be
// toggled (a dry run). Ok with the step CommandMode.
OperationOutcome reachLedOnce(CommandChannel &channel, const QString &deviceIp, PasswordOwner &passwords,
                              const QString &expectedMac = {}, OperationTracker &life = OperationTracker::nobody());

// The same toggle for the dialog, which shows what a failed login says.
// Returns the login's status; outcome, when given, receives the outcome.
int toggleLed(CommandChannel &channel, OperationOwner &owner, const QString &deviceIp,
              OperationOutcome *outcome = nullptr, OperationTracker &life = OperationTracker::nobody());
