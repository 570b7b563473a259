// SPDX-License-Identifier: MIT
#include "ledger/LedgerSql.h"

#include <QSqlError>

namespace {
// Runs SQL on a QSqlDatabase and turns Qt's error into a LedgerError where the failure happens, so
// that callers deal with one kind of result. The read and write transactions share one helper and
// differ in their BEGIN statement.
constexpr int sqliteBusy = 5;
constexpr int sqliteLocked = 6;
constexpr int sqliteCorrupt = 11;
constexpr int sqliteNotADatabase = 26;
} // namespace

LedgerError ledgerErrorFrom(const QSqlError &error)
{
    bool numeric = false;
    // Extended codes carry the primary code in their low byte.
    const int code = error.nativeErrorCode().toInt(&numeric) & 0xff;
    LedgerError converted;
    // A native code that is not a number becomes 0, which counts neither as busy nor as damage. An
    // extended code such as 517 (0x205) has been masked to 5, so it is Busy.
    converted.sqliteCode = numeric ? code : 0;
    converted.kind = (converted.sqliteCode == sqliteBusy || converted.sqliteCode == sqliteLocked)
        ? LedgerErrorKind::Busy
        : LedgerErrorKind::Failed;
    converted.message = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    return converted;
}

bool isDamage(const LedgerError &error)
{
    return error.sqliteCode == sqliteCorrupt || error.sqliteCode == sqliteNotADatabase;
}

LedgerStatus executePrepared(QSqlQuery &query)
{
    if (!query.exec())
        return ledgerErrorFrom(query.lastError());
    return ledgerDone();
}

LedgerStatus executeStatement(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery query(db);
    if (!query.exec(sql))
        return ledgerErrorFrom(query.lastError());
    return ledgerDone();
}

LedgerResult<QVariant> queryValue(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery query(db);
    if (!query.exec(sql))
        return ledgerErrorFrom(query.lastError());
    // next() gives false both at the end of the rows and on a failed read; lastError() tells them
    // apart. No row is a success with an invalid QVariant.
    if (!query.next()) {
        if (query.lastError().isValid())
            return ledgerErrorFrom(query.lastError());
        return QVariant();
    }
    return query.value(0);
}

QVariant textOrNull(const QString &text)
{
    return text.isEmpty() ? QVariant() : QVariant(text);
}

namespace {

LedgerStatus inTransaction(const QSqlDatabase &db, const QString &begin, const std::function<LedgerStatus()> &work)
{
    if (LedgerStatus begun = executeStatement(db, begin); !begun.ok())
        return begun;
    LedgerStatus status = work();
    if (status.ok())
        status = executeStatement(db, QStringLiteral("COMMIT"));
    // A failed COMMIT can leave the transaction open, so it is rolled back like failed work. The
    // result of ROLLBACK is dropped: the caller gets the error that came first.
    if (!status.ok())
        executeStatement(db, QStringLiteral("ROLLBACK"));
    return status;
}

} // namespace

LedgerStatus inWriteTransaction(const QSqlDatabase &db, const std::function<LedgerStatus()> &work)
{
    return inTransaction(db, QStringLiteral("BEGIN IMMEDIATE"), work);
}

LedgerStatus inReadTransaction(const QSqlDatabase &db, const std::function<LedgerStatus()> &work)
{
    return inTransaction(db, QStringLiteral("BEGIN"), work);
}
