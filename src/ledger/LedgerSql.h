// SPDX-License-Identifier: MIT
#pragma once

#include "ledger/LedgerResult.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <functional>

// Statements on the ledger's connection, with a failure kept as a LedgerError
// that carries SQLite's result code, so that a damaged file or a lock can be
// told from other failures.
LedgerError ledgerErrorFrom(const QSqlError &error);
// Whether SQLite found the file damaged, or no database at all.
bool isDamage(const LedgerError &error);
LedgerStatus executePrepared(QSqlQuery &query);
LedgerStatus executeStatement(const QSqlDatabase &db, const QString &sql);
// The first column of the first row of a statement such as a PRAGMA.
LedgerResult<QVariant> queryValue(const QSqlDatabase &db, const QString &sql);

// An empty text binds as NULL.
QVariant textOrNull(const QString &text);

// Runs work inside BEGIN IMMEDIATE ... COMMIT, so that the write lock is
// taken (or waited for) before the first read; rolls back when any part fails.
LedgerStatus inWriteTransaction(const QSqlDatabase &db, const std::function<LedgerStatus()> &work);
// Runs work inside BEGIN ... COMMIT without writing: every read in it sees
// the file as the first one found it, whatever others commit meanwhile.
LedgerStatus inReadTransaction(const QSqlDatabase &db, const std::function<LedgerStatus()> &work);
