// SPDX-License-Identifier: MIT
#pragma once

#include "ledger/LedgerResult.h"

#include <QList>
#include <QSqlDatabase>
#include <QStringList>

// The ledger's tables, versioned with PRAGMA user_version: step n brings a
// file from version n - 1 to version n, so the next format is one more step
// at the end of steps(). PRAGMA application_id marks the file as a ledger.
class LedgerSchema {
public:
    using Step = QStringList; // its statements, in order

    static const QList<Step> &steps();
    static constexpr int applicationId = 0x544d4c47;

    // Refuses, reading only, a file of a later version than `steps` give and
    // an SQLite file of another program: such a file is left as it is.
    static LedgerStatus checkOwner(const QSqlDatabase &db, const QList<Step> &steps = LedgerSchema::steps());
    // The file's format: 0 for a file that holds no ledger yet.
    static LedgerResult<int> version(const QSqlDatabase &db);
    // Lets a connection that may not write read a file of an earlier format
    // (fileVersion, at least 1) as if it were of the latest: the file is not
    // touched.
    static LedgerStatus readAsLatest(const QSqlDatabase &db, int fileVersion);
    // Brings the file to the last of `steps`, all in one BEGIN IMMEDIATE
    // transaction; a file already there costs two reads and no lock.
    static LedgerStatus bringUpToDate(const QSqlDatabase &db, const QList<Step> &steps = LedgerSchema::steps());
};
