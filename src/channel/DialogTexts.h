// SPDX-License-Identifier: MIT
#pragma once

#include "channel/OperationOutcome.h"

#include <QList>

class OperationOwner;

// The one place where outcomes become the dialog's numbered texts.
namespace DialogTexts {

// The texts the dialog shows for an outcome, in order: none for a stopped
// update or a blinking LED.
QList<int> of(const OperationOutcome &outcome);

// Shows them in the owner's message box, one after the other; a 145 that
// the settings caused comes with the settings' details.
void show(OperationOwner &owner, const OperationOutcome &outcome);

} // namespace DialogTexts
