// SPDX-License-Identifier: MIT
#include "ledger/LedgerConnection.h"

#include "ledger/LedgerFileLock.h"
#include "ledger/LedgerSchema.h"
#include "ledger/LedgerSql.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <atomic>

namespace {

constexpr int sqliteCorrupt = 11;
constexpr int sqliteNotADatabase = 26;

bool isDamageCode(int code)
{
    return code == sqliteCorrupt || code == sqliteNotADatabase;
}

QString nextConnectionName()
{
    static std::atomic<int> count{0};
    return QStringLiteral("tamsel-ledger-%1").arg(++count);
}

qint64 millisecondsLeft(LedgerConnection::Deadline deadline)
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(deadline - steady_clock::now()).count();
}

LedgerError unavailable(const QString &why)
{
    return LedgerError{LedgerErrorKind::Unavailable, why, 0};
}

// A failure while opening makes the ledger unavailable; a lock stays Busy and
// damage keeps its code, so that the file can be checked.
LedgerError openFailure(LedgerError error)
{
    if (error.kind != LedgerErrorKind::Busy)
        error.kind = LedgerErrorKind::Unavailable;
    return error;
}

} // namespace

LedgerConnection::LedgerConnection(QString path, LedgerTiming waits)
    : file(std::move(path)), timing(waits), connectionName(nextConnectionName())
{
}

LedgerConnection::Deadline LedgerConnection::deadlineFromNow() const
{
    return std::chrono::steady_clock::now() + timing.busyWait;
}

LedgerConnection::~LedgerConnection()
{
    close();
}

LedgerStatus LedgerConnection::run(Access access, Deadline deadline, const Job &job)
{
    LedgerStatus status = attempt(access, deadline, job);
    if (!status.ok() && isDamageCode(status.error().sqliteCode) && confirmDamage()) {
        if (LedgerStatus aside = setAside(deadline); !aside.ok())
            return inContext(aside.error());
        status = attempt(access, deadline, job);
    }
    if (status.ok())
        return status;
    if (!ready)
        close();
    return inContext(status.error());
}

LedgerStatus LedgerConnection::attempt(Access access, Deadline deadline, const Job &job)
{
    const qint64 left = millisecondsLeft(deadline);
    if (left <= 0)
        return LedgerError{LedgerErrorKind::Busy, QString(), 0};
    if (ready && file.identity() != openedFile)
        close(); // moved aside or replaced by another process: open what is at the path now
    if (!ready) {
        if (access != Access::Write && !file.identity())
            return ledgerDone();
        if (LedgerStatus opened = open(deadline); !opened.ok())
            return opened;
    } else if (LedgerStatus waits = executeStatement(db, QStringLiteral("PRAGMA busy_timeout = %1").arg(left));
               !waits.ok()) {
        return waits;
    }
    if (access == Access::Read)
        return job(db);
    return inWriteTransaction(db, [&] { return job(db); });
}

LedgerStatus LedgerConnection::open(Deadline deadline)
{
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE")))
        return unavailable(QStringLiteral("Qt's SQLite driver is missing (Debian package libqt6sql6-sqlite)"));
    if (QString problem = file.makeFolder(); !problem.isEmpty())
        return unavailable(problem);
    // One process at a time opens the file, and none while another moves it
    // aside: the file made here is the one SQLite opens, never a new one it
    // would make with its own mode. A folder that cannot hold the lock file
    // opens without it.
    const LedgerFileLock lock(file.lockPath(), deadline, timing.lockRetryPause);
    if (lock.busy())
        return LedgerError{LedgerErrorKind::Busy, lock.problem(), 0};
    if (QString problem = file.create(); !problem.isEmpty())
        return unavailable(problem);
    LedgerStatus opened = openLocked(deadline);
    if (!opened.ok() && !isDamageCode(opened.error().sqliteCode))
        close();
    return opened;
}

LedgerStatus LedgerConnection::openLocked(Deadline deadline)
{
    openedFile = file.identity();
    if (!openedFile)
        return unavailable(QStringLiteral("the file vanished while it was opened"));
    if (!db.isValid())
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    if (!db.isValid())
        return unavailable(QStringLiteral("Qt's SQLite driver could not be loaded (it needs a QCoreApplication)"));
    db.setDatabaseName(file.path());
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(std::max<qint64>(1, millisecondsLeft(deadline))));
    if (!db.open())
        return openFailure(ledgerErrorFrom(db.lastError()));
    // Before anything is written, WAL mode included: a file that is not ours stays as it is.
    if (LedgerStatus ours = LedgerSchema::checkOwner(db); !ours.ok())
        return openFailure(ours.error());

    const LedgerResult<QVariant> mode = queryValue(db, QStringLiteral("PRAGMA journal_mode = WAL"));
    if (!mode.ok())
        return openFailure(mode.error());
    if (mode.value().toString().compare(QStringLiteral("wal"), Qt::CaseInsensitive) != 0)
        return unavailable(QStringLiteral("SQLite cannot keep it in WAL mode on this file system"));
    // Every commit reaches the disk before the call returns: an operation's
    // start is on record before the module takes a changing command.
    if (LedgerStatus synced = executeStatement(db, QStringLiteral("PRAGMA synchronous = FULL")); !synced.ok())
        return openFailure(synced.error());
    if (LedgerStatus schema = LedgerSchema::bringUpToDate(db); !schema.ok())
        return openFailure(schema.error());
    ready = true;
    return ledgerDone();
}

bool LedgerConnection::confirmDamage()
{
    if (!db.isOpen())
        return false;
    QSqlQuery check(db);
    if (!check.exec(QStringLiteral("PRAGMA quick_check")))
        return isDamageCode(ledgerErrorFrom(check.lastError()).sqliteCode);
    if (!check.next())
        return isDamageCode(ledgerErrorFrom(check.lastError()).sqliteCode);
    return check.value(0).toString() != QStringLiteral("ok");
}

LedgerStatus LedgerConnection::setAside(Deadline deadline)
{
    const std::optional<LedgerFile::Identity> damaged = openedFile;
    const LedgerFileLock lock(file.lockPath(), deadline, timing.lockRetryPause);
    if (!lock.held()) {
        close();
        return LedgerError{LedgerErrorKind::Failed,
                           QStringLiteral("it is damaged and could not be moved aside: %1").arg(lock.problem()), 0};
    }
    if (file.identity() != damaged) {
        close(); // another process has moved it aside already
        return ledgerDone();
    }
    const LedgerFile::Moved moved = file.moveAside(QDateTime::currentDateTimeUtc());
    // Renamed before closing: closing the last connection to a file that has
    // not moved deletes its -wal and -shm.
    close();
    if (moved.newPath.isEmpty())
        return LedgerError{LedgerErrorKind::Failed,
                           QStringLiteral("it is damaged and could not be moved aside: %1").arg(moved.problem), 0};
    QString notice = QStringLiteral("the ledger %1 was damaged; kept as %2 and a new one started")
                         .arg(file.path(), moved.newPath);
    if (!moved.problem.isEmpty())
        notice += QStringLiteral(" (%1)").arg(moved.problem);
    notices.append(notice);
    return ledgerDone();
}

LedgerError LedgerConnection::inContext(LedgerError error) const
{
    using std::chrono::duration;
    switch (error.kind) {
    case LedgerErrorKind::Busy:
        error.message = QStringLiteral("the ledger %1 stayed locked by another program for %2 s")
                            .arg(file.path(), QString::number(duration<double>(timing.busyWait).count()));
        break;
    case LedgerErrorKind::Unavailable:
        error.message = QStringLiteral("cannot use the ledger %1: %2").arg(file.path(), error.message);
        break;
    case LedgerErrorKind::Failed:
    case LedgerErrorKind::UnknownOperation:
        error.message = QStringLiteral("the ledger %1: %2").arg(file.path(), error.message);
        break;
    }
    return error;
}

QStringList LedgerConnection::takeNotices()
{
    return std::exchange(notices, {});
}

void LedgerConnection::close()
{
    ready = false;
    openedFile.reset();
    if (!db.isValid())
        return;
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(connectionName);
}
