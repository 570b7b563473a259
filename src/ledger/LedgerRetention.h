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

// Once the file has its free pages given back a few at a time (auto_vacuum
// INCREMENTAL): a ledger from before that is switched with one full VACUUM.
// Then, when a day has passed since the last time (or never), removes the
// operations that started before now - retention, in batches that each hold
// the write lock briefly, but never a module's latest update that ended
// "updated" (the rules on record read it), gives the freed pages back, and
// removes the run locks of programs that are gone. retention 0 removes no
// operation.
LedgerStatus maintain(const QSqlDatabase &db, std::chrono::days retention, const QString &runsFolder,
                      const QDateTime &now = QDateTime::currentDateTimeUtc());

} // namespace LedgerRetention
