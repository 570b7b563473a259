// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// The median time of one write transaction of the ledger (a device sighting,
// committed through the disk's sync) in a new ledger file in `folder`, over
// `commits` writes after the one that sets the file up. A run that writes the
// ledger waits for about its commits times this.
double medianLedgerCommitMs(const QString &folder, int commits);
