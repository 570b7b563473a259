// SPDX-License-Identifier: MIT
#include "ledger/LedgerRetention.h"

#include "channel/OutcomeWords.h"
#include "ledger/LedgerRunLock.h"
#include "ledger/LedgerSql.h"
#include "ledger/LedgerTime.h"

#include <QSqlError>
#include <QSqlQuery>

namespace LedgerRetention {

namespace {

constexpr int incrementalVacuum = 2;
constexpr int batchSize = 20000;
const QString lastRemovalKey = QStringLiteral("retention-last-run");

LedgerStatus switchToIncrementalVacuum(const QSqlDatabase &db)
{
    const LedgerResult<QVariant> mode = queryValue(db, QStringLiteral("PRAGMA auto_vacuum"));
    if (!mode.ok())
        return mode.error();
    if (mode.value().toInt() == incrementalVacuum)
        return ledgerDone();
    if (LedgerStatus set = executeStatement(db, QStringLiteral("PRAGMA auto_vacuum = INCREMENTAL")); !set.ok())
        return set;
    return executeStatement(db, QStringLiteral("VACUUM"));
}

// Deletes one batch of old operations; gives how many went.
LedgerResult<int> removeBatch(const QSqlDatabase &db, const QDateTime &cutoff)
{
    int removed = 0;
    const LedgerStatus done = inWriteTransaction(db, [&] {
        QSqlQuery query(db);
        // Candidates by age through the index on the start; a kept row is
        // each module's latest update that ended "updated", one seek each.
        query.prepare(QStringLiteral(
            "DELETE FROM operations WHERE id IN ("
            " SELECT o.id FROM operations o WHERE o.started < :cutoff"
            "  AND NOT (o.kind IS :update1 AND o.result IS :updated1 AND o.mac IS NOT NULL AND o.id IS ("
            "   SELECT l.id FROM operations l WHERE l.mac = o.mac AND l.kind = :update2 AND l.result = :updated2"
            "   ORDER BY l.ended DESC, l.id DESC LIMIT 1))"
            " LIMIT :batch)"));
        query.bindValue(QStringLiteral(":cutoff"), ledgerTimeText(cutoff));
        for (const QString &n : {QStringLiteral("1"), QStringLiteral("2")}) {
            query.bindValue(QStringLiteral(":update") + n, OutcomeWords::of(Operation::Update));
            query.bindValue(QStringLiteral(":updated") + n, OutcomeWords::of(Result::Updated));
        }
        query.bindValue(QStringLiteral(":batch"), batchSize);
        if (LedgerStatus deleted = executePrepared(query); !deleted.ok())
            return deleted;
        removed = query.numRowsAffected();
        return ledgerDone();
    });
    if (!done.ok())
        return done.error();
    return removed;
}

// The pragma gives back one page for each row it steps to, and Qt steps to
// the first row only: run once for each free page, in one transaction.
LedgerStatus giveFreePagesBack(const QSqlDatabase &db)
{
    return inWriteTransaction(db, [&] {
        const LedgerResult<QVariant> free = queryValue(db, QStringLiteral("PRAGMA freelist_count"));
        if (!free.ok())
            return LedgerStatus(free.error());
        QSqlQuery query(db);
        if (!query.prepare(QStringLiteral("PRAGMA incremental_vacuum")))
            return LedgerStatus(ledgerErrorFrom(query.lastError()));
        for (qint64 page = free.value().toLongLong(); page > 0; --page) {
            if (LedgerStatus freed = executePrepared(query); !freed.ok())
                return freed;
        }
        return ledgerDone();
    });
}

LedgerResult<bool> dueToday(const QSqlDatabase &db, const QDateTime &now)
{
    QSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT value FROM ledger_state WHERE key = :key"));
    query.bindValue(QStringLiteral(":key"), lastRemovalKey);
    if (LedgerStatus done = executePrepared(query); !done.ok())
        return done.error();
    if (!query.next())
        return true;
    const QDateTime last = ledgerTimeFromText(query.value(0).toString());
    // A last time in the future (a clock set back) is no reason to wait.
    return !last.isValid() || last.addDays(1) <= now || last > now;
}

LedgerStatus noteDone(const QSqlDatabase &db, const QDateTime &now)
{
    return inWriteTransaction(db, [&] {
        QSqlQuery query(db);
        query.prepare(QStringLiteral("INSERT OR REPLACE INTO ledger_state (key, value) VALUES (:key, :value)"));
        query.bindValue(QStringLiteral(":key"), lastRemovalKey);
        query.bindValue(QStringLiteral(":value"), ledgerTimeText(now));
        return executePrepared(query);
    });
}

// Another program's lock, or a damaged file, which the writer's own work
// meets next: nothing more is written, and the day is not noted.
bool leftToTheNextWriter(const LedgerStatus &status)
{
    return !status.ok() && (status.error().kind == LedgerErrorKind::Busy || isDamage(status.error()));
}

LedgerStatus removeOld(const QSqlDatabase &db, std::chrono::days retention, const QDateTime &now)
{
    if (retention.count() == 0)
        return ledgerDone();
    const QDateTime cutoff = now.addDays(-retention.count());
    for (;;) {
        const LedgerResult<int> removed = removeBatch(db, cutoff);
        if (!removed.ok())
            return removed.error();
        if (removed.value() < batchSize)
            break;
    }
    return giveFreePagesBack(db);
}

} // namespace

LedgerStatus maintain(const QSqlDatabase &db, std::chrono::days retention, const QString &runsFolder, const QDateTime &now)
{
    const LedgerResult<bool> due = dueToday(db, now);
    if (!due.ok())
        return due.error();
    if (!due.value())
        return ledgerDone();
    const LedgerStatus switched = switchToIncrementalVacuum(db);
    if (leftToTheNextWriter(switched))
        return switched;
    const LedgerStatus removed = removeOld(db, retention, now);
    if (leftToTheNextWriter(removed))
        return removed;
    LedgerRunLock::removeAbandoned(runsFolder);
    // A chore that failed otherwise (a full disk) is tried again the next
    // day, not by every writer that opens the file meanwhile.
    const LedgerStatus noted = noteDone(db, now);
    if (!switched.ok())
        return switched;
    return removed.ok() ? noted : removed;
}

} // namespace LedgerRetention
