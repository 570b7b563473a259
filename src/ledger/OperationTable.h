// SPDX-License-Identifier: MIT
#pragma once

#include "ledger/LedgerRecords.h"
#include "ledger/LedgerResult.h"
#include "ledger/ProcessLiveness.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <functional>
#include <optional>

// The operations table: one row per update, dry run or LED check, begun
// before the module is touched and completed when it ends.
class OperationTable {
public:
    // runsFolder: where the run locks of the programs that write the ledger
    // are, to tell whether an operation still runs.
    explicit OperationTable(QSqlDatabase connection, QString runsFolder = {})
        : db(std::move(connection)), runs(std::move(runsFolder))
    {
    }

    // `start` comes with its program, user and host filled in; runLock names
    // the lock that its program holds while it runs.
    LedgerResult<qint64> begin(const OperationStart &start, const ProcessLiveness::Identity &process,
                               const QString &runLock);
    LedgerStatus markChanging(qint64 id);
    LedgerStatus complete(qint64 id, const OperationEnd &end);
    LedgerStatus recordVerification(const VerificationRecord &verified);
    // Hands each operation to `take` as it is read, until it returns false.
    // Whether an operation's program runs is asked once per table: every
    // history read through it tells an operation's state alike.
    LedgerStatus history(const HistoryFilter &filter, const std::function<bool(const OperationRecord &)> &take);
    // The module's latest update that ended "updated", if any.
    LedgerResult<std::optional<UpdateOnRecord>> latestUpdate(const QString &macAddress);
    // Whether there were operations to delete.
    LedgerResult<bool> removeDevice(const QString &macAddress);

private:
    LedgerStatus unknown(qint64 id) const;

    QSqlDatabase db;
    QString runs;
    std::optional<QSqlQuery> latest; // prepared once for the calls of one job
    QHash<QString, bool> running;    // whether each program runs, as first asked
};
