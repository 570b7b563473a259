// SPDX-License-Identifier: MIT
#include "ledger/OperationTable.h"

#include "channel/OutcomeWords.h"
#include "ledger/LedgerRunLock.h"
#include "ledger/LedgerSql.h"
#include "ledger/LedgerTime.h"

#include <QHash>
#include <QSqlError>
#include <QSqlQuery>


namespace {

// Writes and reads the rows of the operations table. begin() inserts a row and gives back its id,
// by which markChanging(), complete() and recordVerification() later update it. history() builds a
// query from its filter and streams the rows to a callback; a row without an end is classed as
// running or interrupted through a cache of process checks. MAC addresses are lower-cased both
// when stored and when looked up, so that the two match.
const QString historyColumns = QStringLiteral(
    "id, kind, started, ended, duration_ms, program_name, program_version, user_name, host, mac, ip, name,"
    " version_before, path, result, reason_code, changed, verification, version_after, verified_at, verified_by,"
    " pid, boot_id, process_start, run_lock");

// A module's updates that ended "updated", newest first: what the rules on record read.
const QString latestUpdateQuery = QStringLiteral(
    "SELECT id, ended, version_before, verification, version_after, verified_at, verified_by FROM operations"
    " WHERE mac = :mac AND kind = :update AND result = :updated ORDER BY ended DESC, id DESC LIMIT 1");

// NULL becomes nullopt and not 0, so that an operation without a recorded duration stays distinct
// from one of 0 ms.
std::optional<qint64> optionalNumber(const QVariant &value)
{
    if (value.isNull())
        return std::nullopt;
    return value.toLongLong();
}

// Whether the program behind each unended operation runs, asked once per
// program into `answers`: by its run lock, or for an operation begun before
// there were run locks (or one whose lock cannot be read) by its process.
class LivenessCache {
public:
    // Holds `known` by reference, so the hash must outlive the cache. history() passes the table's
    // own `running`, which is how answers carry over from one call to the next.
    LivenessCache(QString runsFolder, QHash<QString, bool> &known) : runs(std::move(runsFolder)), answers(known) {}

    bool isRunning(const ProcessLiveness::Identity &process, const QString &runLock)
    {
        // Without a run lock the key is made of boot id, pid and start time, e.g. "b1/4711/90210".
        // The start time keeps two processes apart that had the same pid one after the other.
        const QString key = runLock.isEmpty() ? QStringLiteral("%1/%2/%3").arg(process.bootId, QString::number(process.pid),
                                                                             QString::number(process.startTime))
                                              : runLock;
        auto known = answers.constFind(key);
        if (known == answers.constEnd())
            known = answers.insert(key, ask(process, runLock));
        return *known;
    }

private:
    bool ask(const ProcessLiveness::Identity &process, const QString &runLock) const
    {
        // A table made without a runs folder cannot look at locks and goes by the process alone,
        // even when the row names a lock.
        if (!runLock.isEmpty() && !runs.isEmpty()) {
            if (const std::optional<bool> held = LedgerRunLock::isHeld(runs, runLock))
                return *held;
        }
        return ProcessLiveness::isRunning(process);
    }

    QString runs;
    QHash<QString, bool> &answers;
};

// Columns are read by position, from id at 0 to run_lock at 24 in the order of historyColumns. A
// column added or moved there needs the same change here, or fields silently take each other's
// values.
OperationRecord readRecord(const QSqlQuery &query, LivenessCache &liveness)
{
    OperationRecord record;
    record.id = query.value(0).toLongLong();
    record.kind = query.value(1).toString();
    record.started = ledgerTimeFromText(query.value(2).toString());
    record.ended = ledgerTimeFromText(query.value(3).toString());
    record.durationMs = optionalNumber(query.value(4));
    record.programName = query.value(5).toString();
    record.programVersion = query.value(6).toString();
    record.user = query.value(7).toString();
    record.host = query.value(8).toString();
    record.macAddress = query.value(9).toString();
    record.ipAddress = query.value(10).toString();
    record.name = query.value(11).toString();
    record.versionBefore = query.value(12).toString();
    record.path = query.value(13).toString();
    record.result = query.value(14).toString();
    record.reasonCode = query.value(15).toString();
    record.changed = query.value(16).toLongLong() != 0;
    record.verification = query.value(17).toString();
    record.versionAfter = query.value(18).toString();
    record.verifiedAt = ledgerTimeFromText(query.value(19).toString());
    record.verifiedBy = query.value(20).toString();
    // The state is not stored but derived on each read. A NULL `ended` reads as an invalid time,
    // and only then is the program's liveness asked.
    if (record.ended.isValid()) {
        record.state = OperationState::Ended;
    } else {
        const ProcessLiveness::Identity process{query.value(21).toLongLong(), query.value(22).toString(),
                                                query.value(23).toLongLong()};
        record.state = liveness.isRunning(process, query.value(24).toString()) ? OperationState::Running
                                                                              : OperationState::Interrupted;
    }
    return record;
}

// Gives ":mac0,:mac1" for the prefix "mac" and a count of 2. history() binds its values under the
// same numbered names, so the targets themselves do not become part of the SQL.
QString placeholders(const QString &prefix, qsizetype count)
{
    QStringList names;
    for (qsizetype i = 0; i < count; ++i)
        names.append(QStringLiteral(":%1%2").arg(prefix, QString::number(i)));
    return names.join(QLatin1Char(','));
}

} // namespace

// Inserts the row without an end, which readRecord() takes as running or interrupted. The process
// and its run lock are stored along with it, so that a later reader can tell which of the two it
// is.
LedgerResult<qint64> OperationTable::begin(const OperationStart &start, const ProcessLiveness::Identity &process,
                                           const QString &runLock)
{
    QSqlQuery query(db);
    query.prepare(QStringLiteral(
        "INSERT INTO operations (kind, started, program_name, program_version, user_name, host, mac, ip, name,"
        " version_before, pid, boot_id, process_start, run_lock)"
        " VALUES (:kind, :started, :program, :programVersion, :user, :host, :mac, :ip, :name, :versionBefore,"
        " :pid, :bootId, :processStart, :runLock)"));
    query.bindValue(QStringLiteral(":runLock"), textOrNull(runLock));
    query.bindValue(QStringLiteral(":kind"), start.kind);
    // An invalid start is replaced by the current time, since history() sorts by this text and
    // complete() may compute the duration from it.
    query.bindValue(QStringLiteral(":started"), ledgerTimeText(ledgerTimeOrNow(start.started)));
    query.bindValue(QStringLiteral(":program"), textOrNull(start.programName));
    query.bindValue(QStringLiteral(":programVersion"), textOrNull(start.programVersion));
    query.bindValue(QStringLiteral(":user"), textOrNull(start.user));
    query.bindValue(QStringLiteral(":host"), textOrNull(start.host));
    query.bindValue(QStringLiteral(":mac"), textOrNull(start.macAddress.toLower()));
    query.bindValue(QStringLiteral(":ip"), textOrNull(start.ipAddress));
    query.bindValue(QStringLiteral(":name"), textOrNull(start.name));
    query.bindValue(QStringLiteral(":versionBefore"), textOrNull(start.versionBefore));
    query.bindValue(QStringLiteral(":pid"), process.pid);
    query.bindValue(QStringLiteral(":bootId"), process.bootId);
    query.bindValue(QStringLiteral(":processStart"), process.startTime);
    if (LedgerStatus done = executePrepared(query); !done.ok())
        return done.error();
    return query.lastInsertId().toLongLong();
}

// Sets the flag without ending the operation, so that one that is never completed can still show
// that it changed something. complete() overwrites the flag with the value from its OperationEnd.
LedgerStatus OperationTable::markChanging(qint64 id)
{
    QSqlQuery query(db);
    query.prepare(QStringLiteral("UPDATE operations SET changed = 1 WHERE id = :id"));
    query.bindValue(QStringLiteral(":id"), id);
    if (LedgerStatus done = executePrepared(query); !done.ok())
        return done;
    // An UPDATE that matches no row succeeds in SQL, so the row count is what reveals an unknown
    // id. SQLite counts matched rows even if the value was already 1, so a repeated call succeeds
    // too.
    return query.numRowsAffected() > 0 ? ledgerDone() : unknown(id);
}

// Reads the start first, to learn whether the id exists and to have a duration when the end gives
// none. The SELECT and the UPDATE open no transaction of their own, so keeping them together is up
// to the caller.
LedgerStatus OperationTable::complete(qint64 id, const OperationEnd &end)
{
    QSqlQuery started(db);
    started.prepare(QStringLiteral("SELECT started FROM operations WHERE id = :id"));
    started.bindValue(QStringLiteral(":id"), id);
    if (LedgerStatus done = executePrepared(started); !done.ok())
        return done;
    // No row and a failed read both make next() false. Only a valid lastError() is a database
    // failure; otherwise the id is unknown.
    if (!started.next())
        return started.lastError().isValid() ? LedgerStatus(ledgerErrorFrom(started.lastError())) : unknown(id);
    const QDateTime ended = ledgerTimeOrNow(end.ended);
    // A duration given by the caller wins. Otherwise a start at 10:15:00.000 and an end at
    // 10:15:02.500 give 2500.
    const qint64 duration = end.durationMs.value_or(ledgerTimeFromText(started.value(0).toString()).msecsTo(ended));
    // Ends the SELECT before the UPDATE runs on the same connection. The start has to be read
    // before this, since finish() gives up the row.
    started.finish();

    // A verification that ended before the operation did stays when the end names none.
    QSqlQuery query(db);
    // textOrNull() turns an empty text into NULL, which COALESCE skips: verification,
    // version_after and mac keep their old values then. path, result and reason_code have no
    // COALESCE and are cleared by an empty text.
    query.prepare(QStringLiteral(
        "UPDATE operations SET ended = :ended, duration_ms = :duration, path = :path, result = :result,"
        " reason_code = :reason, changed = :changed, verification = COALESCE(:verification, verification),"
        " version_after = COALESCE(:versionAfter, version_after), mac = COALESCE(:mac, mac) WHERE id = :id"));
    query.bindValue(QStringLiteral(":ended"), ledgerTimeText(ended));
    query.bindValue(QStringLiteral(":duration"), duration);
    query.bindValue(QStringLiteral(":path"), textOrNull(end.path));
    query.bindValue(QStringLiteral(":result"), textOrNull(end.result));
    query.bindValue(QStringLiteral(":reason"), textOrNull(end.reasonCode));
    query.bindValue(QStringLiteral(":changed"), end.changed ? 1 : 0);
    query.bindValue(QStringLiteral(":verification"), textOrNull(end.verification));
    query.bindValue(QStringLiteral(":versionAfter"), textOrNull(end.versionAfter));
    query.bindValue(QStringLiteral(":mac"), textOrNull(end.macAddress.toLower()));
    query.bindValue(QStringLiteral(":id"), id);
    return executePrepared(query);
}

// Unlike complete(), this replaces all four verification columns, so an empty text clears what an
// earlier verification left there.
LedgerStatus OperationTable::recordVerification(const VerificationRecord &verified)
{
    QSqlQuery query(db);
    query.prepare(QStringLiteral(
        "UPDATE operations SET verification = :verification, version_after = :versionAfter,"
        " verified_at = :at, verified_by = :by WHERE id = :id"));
    query.bindValue(QStringLiteral(":verification"), textOrNull(verified.verification));
    query.bindValue(QStringLiteral(":versionAfter"), textOrNull(verified.versionAfter));
    // Only a decided verification has a time and a source.
    query.bindValue(QStringLiteral(":at"),
                    verified.verifiedBy.isEmpty() ? QVariant() : QVariant(ledgerTimeText(ledgerTimeOrNow(verified.verifiedAt))));
    query.bindValue(QStringLiteral(":by"), textOrNull(verified.verifiedBy));
    query.bindValue(QStringLiteral(":id"), verified.id);
    if (LedgerStatus done = executePrepared(query); !done.ok())
        return done;
    return query.numRowsAffected() > 0 ? ledgerDone() : unknown(verified.id);
}

LedgerStatus OperationTable::history(const HistoryFilter &filter, const std::function<bool(const OperationRecord &)> &take)
{
    QStringList macs;
    QStringList ips;
    // A colon makes a target a MAC address; one without is looked up as an IP address. Lower case
    // matches the way begin() and complete() store mac.
    for (const QString &target : filter.targets)
        (target.contains(QLatin1Char(':')) ? macs : ips).append(target.toLower());

    // The SQL text and the binds further down are built under the same tests; a condition added
    // here needs its bind there. Two MAC targets, one IP target and a start time give "(mac IN
    // (:mac0,:mac1) OR ip IN (:ip0)) AND started >= :since".
    QStringList conditions;
    QStringList matches;
    if (!macs.isEmpty())
        matches.append(QStringLiteral("mac IN (%1)").arg(placeholders(QStringLiteral("mac"), macs.size())));
    if (!ips.isEmpty())
        matches.append(QStringLiteral("ip IN (%1)").arg(placeholders(QStringLiteral("ip"), ips.size())));
    // AND binds tighter than OR in SQL. Without the parentheses, a MAC match would be returned
    // even if it started before `since`.
    if (!matches.isEmpty())
        conditions.append(QStringLiteral("(%1)").arg(matches.join(QStringLiteral(" OR "))));
    if (filter.since.isValid())
        conditions.append(QStringLiteral("started >= :since"));

    QString sql = QStringLiteral("SELECT %1 FROM operations").arg(historyColumns);
    if (!conditions.isEmpty())
        sql += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    // The id settles ties between operations started in the same millisecond, so that the order,
    // and what LIMIT cuts off, is the same on each read.
    sql += QStringLiteral(" ORDER BY started DESC, id DESC");
    // A limit of 0 or less leaves the clause out and returns every match.
    if (filter.limit > 0)
        sql += QStringLiteral(" LIMIT :limit");

    QSqlQuery query(db);
    // Spares Qt from caching the rows already passed, which matters for a long history. It has to
    // be set before the query runs, and it allows no step back.
    query.setForwardOnly(true);
    query.prepare(sql);
    for (qsizetype i = 0; i < macs.size(); ++i)
        query.bindValue(QStringLiteral(":mac%1").arg(i), macs.at(i));
    for (qsizetype i = 0; i < ips.size(); ++i)
        query.bindValue(QStringLiteral(":ip%1").arg(i), ips.at(i));
    if (filter.since.isValid())
        query.bindValue(QStringLiteral(":since"), ledgerTimeText(filter.since));
    if (filter.limit > 0)
        query.bindValue(QStringLiteral(":limit"), filter.limit);
    if (LedgerStatus done = executePrepared(query); !done.ok())
        return done.error();

    LivenessCache liveness(runs, running);
    while (query.next()) {
        // The callback ending the read early is a success, not an error.
        if (!take(readRecord(query, liveness))) {
            query.finish();
            return ledgerDone();
        }
    }
    // The loop also ends when a read fails midway. Records already handed to `take` are not taken
    // back, so on an error the caller may have seen a part of the history.
    if (query.lastError().isValid())
        return ledgerErrorFrom(query.lastError());
    return ledgerDone();
}

LedgerResult<std::optional<UpdateOnRecord>> OperationTable::latestUpdate(const QString &macAddress)
{
    // Prepared on the first call and kept, so that later calls only bind and run it again. The
    // binds below replace those of the previous module.
    if (!latest) {
        latest.emplace(db);
        latest->setForwardOnly(true);
        latest->prepare(latestUpdateQuery);
    }
    QSqlQuery &query = *latest;
    query.bindValue(QStringLiteral(":mac"), macAddress.toLower());
    query.bindValue(QStringLiteral(":update"), OutcomeWords::of(Operation::Update));
    query.bindValue(QStringLiteral(":updated"), OutcomeWords::of(Result::Updated));
    if (LedgerStatus done = executePrepared(query); !done.ok())
        return done.error();
    std::optional<UpdateOnRecord> found;
    if (query.next()) {
        // Positions follow the column list of latestUpdateQuery, id at 0 to verified_by at 6, and
        // the values fill UpdateOnRecord in the order of its members. All three orders must change
        // together.
        found = UpdateOnRecord{query.value(0).toLongLong(),
                               ledgerTimeFromText(query.value(1).toString()),
                               query.value(2).toString(),
                               query.value(3).toString(),
                               query.value(4).toString(),
                               ledgerTimeFromText(query.value(5).toString()),
                               query.value(6).toString()};
    }
    // Copied before finish(), which clears the query's last error; a failed next() would otherwise
    // look like a module without updates.
    const QSqlError error = query.lastError();
    // Resets the statement so that it does not stay open as a read between calls, while it remains
    // prepared for the next one.
    query.finish();
    if (error.isValid())
        return ledgerErrorFrom(error);
    return found;
}

// Deletes the device's unended operations as well as the ended ones. A later complete() or
// markChanging() with the id of a deleted row reports an unknown operation.
LedgerResult<bool> OperationTable::removeDevice(const QString &macAddress)
{
    QSqlQuery query(db);
    query.prepare(QStringLiteral("DELETE FROM operations WHERE mac = :mac"));
    query.bindValue(QStringLiteral(":mac"), macAddress.toLower());
    if (LedgerStatus done = executePrepared(query); !done.ok())
        return done.error();
    return query.numRowsAffected() > 0;
}

// The code is 0 because SQLite itself reported no error, so isDamage() is false for it.
LedgerStatus OperationTable::unknown(qint64 id) const
{
    return LedgerError{LedgerErrorKind::UnknownOperation, QStringLiteral("no operation %1 on record").arg(id), 0};
}
