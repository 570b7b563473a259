// SPDX-License-Identifier: MIT
#pragma once

#include "ledger/LedgerFile.h"
#include "ledger/LedgerResult.h"
#include "ledger/LedgerTiming.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

// The ledger's one SQLite connection, used only on the writer thread. Opens
// the file on the first job (WAL, busy timeout, schema), opens it again when
// the path has come to name another file, and sets a damaged file aside: the
// job that met the damage runs once more on a new ledger.
class LedgerConnection {
public:
    enum class Access {
        Read,          // a missing file has nothing on record: the job does not run
        Write,         // in a BEGIN IMMEDIATE transaction; a missing file is made
        WriteExisting, // like Write, but a missing file has nothing on record
    };
    using Deadline = std::chrono::steady_clock::time_point;
    using Job = std::function<LedgerStatus(const QSqlDatabase &)>;

    LedgerConnection(QString path, LedgerTiming waits);
    ~LedgerConnection();
    LedgerConnection(const LedgerConnection &) = delete;
    LedgerConnection &operator=(const LedgerConnection &) = delete;

    // The deadline of a call made now: the busy wait from now. Safe from any thread.
    Deadline deadlineFromNow() const;
    // Errors name the ledger's file. A lock held past the deadline is Busy.
    LedgerStatus run(Access access, Deadline deadline, const Job &job);
    // The notices about damaged files set aside since the last call.
    QStringList takeNotices();
    void close();

private:
    LedgerStatus attempt(Access access, Deadline deadline, const Job &job);
    LedgerStatus open(Deadline deadline);
    LedgerStatus openLocked(Deadline deadline);
    bool confirmDamage();
    LedgerStatus setAside(Deadline deadline);
    LedgerError inContext(LedgerError error) const;

    LedgerFile file;
    const LedgerTiming timing;
    QString connectionName;
    QSqlDatabase db;
    std::optional<LedgerFile::Identity> openedFile;
    bool ready = false;
    QStringList notices;
};
