// SPDX-License-Identifier: MIT
#pragma once

#include "ledger/LedgerFile.h"
#include "ledger/LedgerOptions.h"
#include "ledger/LedgerResult.h"
#include "ledger/LedgerRunLock.h"
#include "ledger/LedgerTiming.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

// The ledger's one SQLite connection, used only on the writer thread.
//
// A job that reads opens the file as it is: nothing is made, migrated or
// moved, and a file that holds no ledger (empty, damaged, another program's)
// is an error; an empty one has nothing on record when the options say it is
// new. A job that writes opens it for writing: a file that is there is first
// read to be a ledger or empty (else it is an error, and nothing is made
// beside it); the folder and file are made, their safety checked, the format
// brought up to date, the program's run lock taken and old operations removed
// once a day. The file is opened again when the path has come to name another
// one, also when that happens in the middle of a write: the write is noticed
// before its commit and made on the file now at the path. A damaged file is
// set aside when the options allow it, and the job that met the damage runs
// once more on a new ledger.
class LedgerConnection {
public:
    enum class Access {
        Read,          // a missing file has nothing on record: the job does not run
        Write,         // in a BEGIN IMMEDIATE transaction; a missing file is made
        WriteExisting, // like Write, but a missing file has nothing on record
    };
    using Deadline = std::chrono::steady_clock::time_point;
    using Job = std::function<LedgerStatus(const QSqlDatabase &)>;

    LedgerConnection(QString path, LedgerTiming waits, LedgerOptions options);
    ~LedgerConnection();
    LedgerConnection(const LedgerConnection &) = delete;
    LedgerConnection &operator=(const LedgerConnection &) = delete;

    // The deadline of a call made now: the busy wait from now. Safe from any thread.
    Deadline deadlineFromNow() const;
    // Errors name the ledger's file. A lock held past the deadline is Busy;
    // after a write that was, the writes wait only LedgerTiming::lockedOutWait
    // until one goes through.
    LedgerStatus run(Access access, Deadline deadline, const Job &job);
    // The notices since the last call: damaged files set aside, unsafe paths
    // read, daily upkeep that failed.
    QList<LedgerNotice> takeNotices();
    // The name of this program's run lock, for the operations it begins;
    // empty until the file was opened for writing.
    QString runLockName() const;
    const LedgerFile &ledgerFile() const { return file; }
    void close();

private:
    enum class Opened { No, ForReading, ForWriting };

    LedgerStatus runJob(Access access, Deadline deadline, const Job &job);
    LedgerStatus attempt(Access access, Deadline deadline, const Job &job, bool &moved);
    LedgerStatus checkWhatIsThere(Deadline deadline);
    LedgerStatus openForReading(Deadline deadline);
    LedgerStatus openForWriting(Deadline deadline);
    LedgerStatus openLocked(Deadline deadline);
    LedgerStatus openDatabase(const QString &name, const QString &options, Deadline deadline);
    bool confirmDamage();
    LedgerStatus setAside(Deadline deadline);
    LedgerError inContext(LedgerError error) const;

    LedgerFile file;
    const LedgerTiming timing;
    const LedgerOptions options;
    QString connectionName;
    QSqlDatabase db;
    std::optional<LedgerFile::Identity> openedFile;
    Opened opened = Opened::No;
    LedgerRunLock runLock;
    bool warnedUnsafe = false;
    bool lockedOut = false; // a write waited for another program's lock in vain, none went through since
    QList<LedgerNotice> notices;
};
