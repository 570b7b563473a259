// SPDX-License-Identifier: MIT
#pragma once

#include "ledger/LedgerResult.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>

#include <chrono>

// Keeps the ledger's size bounded: the chores of the first writer that opens
// it, outside any other transaction.
namespace LedgerRetention {

// When a day has passed since the last time (or never): switches a ledger
// whose file does not give its free pages back a few at a time (auto_vacuum
// INCREMENTAL) to that with one full VACUUM; removes the operations that
// started before now - retention, in batches that each hold the write lock
// briefly, but never a module's latest update that ended "updated" (the
// rules on record read it), and gives the freed pages back; and removes the
// run locks of programs that are gone. retention 0 removes no operation.
// Gives the first failure. One that met another program's lock (Busy) or a
// damaged file ends the chores and is left to the next writer; any other
// (a full disk) is not tried again before the next day.
LedgerStatus maintain(const QSqlDatabase &db, std::chrono::days retention, const QString &runsFolder,
                      const QDateTime &now = QDateTime::currentDateTimeUtc());

} // namespace LedgerRetention
