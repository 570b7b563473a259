// SPDX-License-Identifier: MIT
#include "ledger/LedgerConnection.h"

#include "ledger/LedgerFileLock.h"
#include "ledger/LedgerPathCheck.h"
#include "ledger/LedgerRetention.h"
#include "ledger/LedgerSchema.h"
#include "ledger/LedgerSql.h"

#include <QDateTime>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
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

LedgerError notSafeToWrite(const QStringList &problems)
{
    return unavailable(QStringLiteral("it is not safe to write: %1").arg(problems.join(QStringLiteral("; "))));
}

// A failure while opening makes the ledger unavailable; a lock stays Busy and
// damage keeps its code, so that the file can be checked.
LedgerError openFailure(LedgerError error)
{
    if (error.kind != LedgerErrorKind::Busy)
        error.kind = LedgerErrorKind::Unavailable;
    return error;
}

// A file that a read-only connection opens as it is. With a -wal beside it a
// writer may be at work, and SQLite reads the file with its companions;
// without one, everything is in the file itself, read as immutable so that
// SQLite makes no -wal or -shm of its own beside it.
QString readOnlyName(const LedgerFile &file)
{
    const bool walThere = QFileInfo::exists(file.walPath());
    return QUrl::fromLocalFile(file.path()).toString(QUrl::FullyEncoded)
        + (walThere ? QStringLiteral("?mode=ro") : QStringLiteral("?immutable=1"));
}

} // namespace

LedgerConnection::LedgerConnection(QString path, LedgerTiming waits, LedgerOptions given)
    : file(std::move(path)), timing(waits), options(given), connectionName(nextConnectionName())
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
    if (access == Access::Read)
        return runJob(access, deadline, job);
    if (lockedOut)
        deadline = std::min(deadline, std::chrono::steady_clock::now() + timing.lockedOutWait);
    const LedgerStatus status = runJob(access, deadline, job);
    if (status.ok())
        lockedOut = false;
    else if (status.error().kind == LedgerErrorKind::Busy)
        lockedOut = true;
    return status;
}

LedgerStatus LedgerConnection::runJob(Access access, Deadline deadline, const Job &job)
{
    bool moved = false;
    LedgerStatus status = attempt(access, deadline, job, moved);
    if (moved) // rolled back: the path names another file now
        status = attempt(access, deadline, job, moved);
    if (!status.ok() && isDamageCode(status.error().sqliteCode)) {
        if (options.maySetAside && !options.readOnly && confirmDamage()) {
            if (LedgerStatus aside = setAside(deadline); !aside.ok())
                return inContext(aside.error());
            status = attempt(access, deadline, job, moved);
        } else {
            close();
            return inContext(unavailable(QStringLiteral("it is damaged or not an SQLite database (%1); it is left as it is")
                                             .arg(status.error().message)));
        }
    }
    if (status.ok())
        return status;
    if (opened == Opened::No)
        close();
    return inContext(status.error());
}

LedgerStatus LedgerConnection::attempt(Access access, Deadline deadline, const Job &job, bool &moved)
{
    moved = false;
    const qint64 left = millisecondsLeft(deadline);
    if (left <= 0)
        return LedgerError{LedgerErrorKind::Busy, QString(), 0};
    if (opened != Opened::No && file.identity() != openedFile)
        close(); // moved aside or replaced by another process: open what is at the path now
    const bool writes = access != Access::Read;
    if (writes && options.readOnly)
        return LedgerError{LedgerErrorKind::ReadOnly, QStringLiteral("nothing is written"), 0};
    if (writes ? opened != Opened::ForWriting : opened == Opened::No) {
        if (access != Access::Write && !file.identity())
            return ledgerDone();
        close(); // a connection that only read becomes one that writes
        if (LedgerStatus ready = writes ? openForWriting(deadline) : openForReading(deadline); !ready.ok())
            return ready;
        if (opened == Opened::No)
            return ledgerDone(); // a new ledger, for a program that writes: nothing on record yet
    } else if (LedgerStatus waits = executeStatement(db, QStringLiteral("PRAGMA busy_timeout = %1").arg(left));
               !waits.ok()) {
        return waits;
    }
    if (!writes)
        return job(db);
    return inWriteTransaction(db, [&] {
        LedgerStatus done = job(db);
        // Under SQLite's write lock, right before the commit: a file moved
        // aside meanwhile would take a record that nobody reads any more.
        if (done.ok() && file.identity() != openedFile) {
            moved = true;
            return LedgerStatus(LedgerError{LedgerErrorKind::Failed, QStringLiteral("the file was moved while it was written"), 0});
        }
        return done;
    });
}

LedgerStatus LedgerConnection::openDatabase(const QString &name, const QString &connectOptions, Deadline deadline)
{
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE")))
        return unavailable(QStringLiteral("Qt's SQLite driver is missing (Debian package libqt6sql6-sqlite)"));
    if (!db.isValid())
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    if (!db.isValid())
        return unavailable(QStringLiteral("Qt's SQLite driver could not be loaded (it needs a QCoreApplication)"));
    db.setDatabaseName(name);
    QString all = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(std::max<qint64>(1, millisecondsLeft(deadline)));
    if (!connectOptions.isEmpty())
        all += u';' + connectOptions;
    db.setConnectOptions(all);
    if (!db.open())
        return openFailure(ledgerErrorFrom(db.lastError()));
    return ledgerDone();
}

LedgerStatus LedgerConnection::openForReading(Deadline deadline)
{
    openedFile = file.identity();
    if (!openedFile)
        return unavailable(QStringLiteral("the file vanished while it was opened"));
    if (!warnedUnsafe) {
        if (const QStringList problems = unsafeLedgerPath(file); !problems.isEmpty()) {
            warnedUnsafe = true;
            notices.append({LedgerNotice::Kind::Warning,
                            QStringLiteral("warning: the ledger %1 is read, but a program would refuse to write it: %2")
                                .arg(file.path(), problems.join(QStringLiteral("; ")))});
        }
    }
    // Not while another process sets a new file up or moves a damaged one aside.
    const LedgerFileLock lock(file.lockPath(), deadline, timing.lockRetryPause, LedgerFileLock::Make::IfThere);
    if (lock.busy())
        return LedgerError{LedgerErrorKind::Busy, lock.problem(), 0};
    const QString name = options.readOnly ? readOnlyName(file) : file.path();
    if (LedgerStatus open = openDatabase(name, options.readOnly ? QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI") : QString(), deadline);
        !open.ok())
        return open;
    if (LedgerStatus ours = LedgerSchema::checkOwner(db); !ours.ok())
        return openFailure(ours.error());
    const LedgerResult<int> format = LedgerSchema::version(db);
    if (!format.ok())
        return openFailure(format.error());
    if (format.value() == 0) {
        if (!options.emptyIsNew)
            return unavailable(QStringLiteral("it holds no ledger (an empty file or database); it is left as it is"));
        close(); // the first write makes its tables
        return ledgerDone();
    }
    if (LedgerStatus shimmed = LedgerSchema::readAsLatest(db, format.value()); !shimmed.ok())
        return openFailure(shimmed.error());
    opened = Opened::ForReading;
    return ledgerDone();
}

LedgerStatus LedgerConnection::openForWriting(Deadline deadline)
{
    if (LedgerStatus found = checkWhatIsThere(deadline); !found.ok())
        return found;
    if (QString problem = file.makeFolder(); !problem.isEmpty())
        return unavailable(problem);
    {
        // One process at a time opens the file, and none while another moves
        // it aside: the file made here is the one SQLite opens, never a new
        // one it would make with its own mode. A folder that cannot hold the
        // lock file opens without it.
        const LedgerFileLock lock(file.lockPath(), deadline, timing.lockRetryPause);
        if (lock.busy())
            return LedgerError{LedgerErrorKind::Busy, lock.problem(), 0};
        if (QString problem = file.create(); !problem.isEmpty())
            return unavailable(problem);
        if (const QStringList problems = unsafeLedgerPath(file); !problems.isEmpty())
            return notSafeToWrite(problems);
        if (LedgerStatus ready = openLocked(deadline); !ready.ok()) {
            if (!isDamageCode(ready.error().sqliteCode))
                close();
            return ready;
        }
    }
    if (QString problem = runLock.take(file.runsFolder()); !problem.isEmpty()) {
        close();
        return unavailable(problem);
    }
    opened = Opened::ForWriting;
    // Removing old operations is the first writer's chore of the day; a
    // ledger busy with others leaves it to the next, and damage is met by
    // the job that follows.
    if (const LedgerStatus kept = LedgerRetention::maintain(db, options.retention, file.runsFolder());
        !kept.ok() && kept.error().kind != LedgerErrorKind::Busy && !isDamageCode(kept.error().sqliteCode))
        notices.append({LedgerNotice::Kind::Warning,
                        QStringLiteral("warning: the ledger's daily upkeep (old operations removed, free space given "
                                       "back) failed on %1 and is tried again tomorrow: %2")
                            .arg(file.path(), kept.error().message)});
    return ledgerDone();
}

// A file that is there already is read before anything is made beside it:
// one of another program or of a later format, and damage that this program
// may not set aside, stay alone, without a lock file or a run lock beside
// them. Reading only, as immutable unless a -wal is there.
LedgerStatus LedgerConnection::checkWhatIsThere(Deadline deadline)
{
    if (!file.identity())
        return ledgerDone();
    // Before SQLite opens it: SQLite gives an empty companion the file's mode.
    if (const QStringList problems = unsafeLedgerPath(file); !problems.isEmpty())
        return notSafeToWrite(problems);
    const LedgerStatus found = [&] {
        const LedgerFileLock lock(file.lockPath(), deadline, timing.lockRetryPause, LedgerFileLock::Make::IfThere);
        if (lock.busy())
            return LedgerStatus(LedgerError{LedgerErrorKind::Busy, lock.problem(), 0});
        if (LedgerStatus open = openDatabase(readOnlyName(file), QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI"), deadline);
            !open.ok())
            return open;
        if (LedgerStatus ours = LedgerSchema::checkOwner(db); !ours.ok())
            return LedgerStatus(openFailure(ours.error()));
        return ledgerDone();
    }();
    close();
    if (!found.ok() && isDamageCode(found.error().sqliteCode) && options.maySetAside)
        return ledgerDone(); // opened for writing, found damaged again and set aside
    return found;
}

LedgerStatus LedgerConnection::openLocked(Deadline deadline)
{
    openedFile = file.identity();
    if (!openedFile)
        return unavailable(QStringLiteral("the file vanished while it was opened"));
    if (LedgerStatus open = openDatabase(file.path(), {}, deadline); !open.ok())
        return open;
    // Before anything is written, WAL mode included: a file that is not ours stays as it is.
    if (LedgerStatus ours = LedgerSchema::checkOwner(db); !ours.ok())
        return openFailure(ours.error());
    const LedgerResult<int> format = LedgerSchema::version(db);
    if (!format.ok())
        return openFailure(format.error());
    // Free pages go back to the file system a few at a time, as old
    // operations are removed; only a file without tables can take it so.
    if (format.value() == 0) {
        if (LedgerStatus vacuum = executeStatement(db, QStringLiteral("PRAGMA auto_vacuum = INCREMENTAL")); !vacuum.ok())
            return openFailure(vacuum.error());
    }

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
                           QStringLiteral("it is damaged and could not be moved aside (it is left as it is): %1").arg(moved.problem), 0};
    notices.append({LedgerNotice::Kind::MovedAside,
                    QStringLiteral("the ledger %1 was damaged; kept as %2 and a new one started").arg(file.path(), moved.newPath)});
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
    case LedgerErrorKind::ReadOnly:
        error.message = QStringLiteral("the ledger %1 is open read-only: %2").arg(file.path(), error.message);
        break;
    case LedgerErrorKind::Failed:
    case LedgerErrorKind::UnknownOperation:
        error.message = QStringLiteral("the ledger %1: %2").arg(file.path(), error.message);
        break;
    }
    return error;
}

QList<LedgerNotice> LedgerConnection::takeNotices()
{
    return std::exchange(notices, {});
}

QString LedgerConnection::runLockName() const
{
    return runLock.name();
}

void LedgerConnection::close()
{
    opened = Opened::No;
    openedFile.reset();
    if (!db.isValid())
        return;
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(connectionName);
}
