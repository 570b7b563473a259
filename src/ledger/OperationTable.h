// SPDX-License-Identifier: MIT
#pragma once

#include "ledger/LedgerRecords.h"
#include "ledger/LedgerResult.h"
#include "ledger/ProcessLiveness.h"

#include <QSqlDatabase>
#include <QSqlQuery>

#include <optional>

// The operations table: one row per update, dry run or LED check, begun
// before the module is touched and completed when it ends.
class OperationTable {
public:
    explicit OperationTable(QSqlDatabase connection) : db(std::move(connection)) {}

    // `start` comes with its program, user and host filled in.
    LedgerResult<qint64> begin(const OperationStart &start, const ProcessLiveness::Identity &process);
    LedgerStatus markChanging(qint64 id);
    LedgerStatus complete(qint64 id, const OperationEnd &end);
    LedgerStatus recordVerification(const VerificationRecord &verified);
    LedgerResult<QList<OperationRecord>> history(const HistoryFilter &filter);
    // The module's latest update that ended "updated", if any.
    LedgerResult<std::optional<UpdateOnRecord>> latestUpdate(const QString &macAddress);
    // Whether there were operations to delete.
    LedgerResult<bool> removeDevice(const QString &macAddress);

private:
    LedgerStatus unknown(qint64 id) const;

    QSqlDatabase db;
    std::optional<QSqlQuery> latest; // prepared once for the calls of one job
};
