// SPDX-License-Identifier: MIT
#pragma once

#include "channel/AccessMode.h"
#include "channel/OperationOutcome.h"

#include <QList>
#include <QString>

// How an outcome reads for a person at the terminal, in the user's language
// (in English the JSON's words). Scripts read the JSON, whose words
// (OutcomeWords.h) and numbered texts (DialogTexts.h) never change with it.
namespace OutcomeTexts {

QString of(Result result);
QString of(ReasonCode reason);   // empty for ReasonCode::None
QString of(UpdatePath path); // "path download"
QString of(Verification verification);
QString of(AccessMode mode); // as the device list shows it

// The numbered texts the summary shows: the dialog's, except that a device
// the dialog would call up to date (136) while its firmware is older or
// unreadable gets a text that says so.
QList<int> numbered(const OperationOutcome &outcome);

} // namespace OutcomeTexts
