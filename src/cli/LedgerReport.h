// SPDX-License-Identifier: MIT
#pragma once

#include "ledger/LedgerRecords.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What history, devices and forget print: a table for a person, or the
// command's JSON document.
namespace LedgerReport {

// A device on record, with when the update ended that keeps it back: one
// that waits for its restart, or one that did not take (held).
struct Device {
    DeviceRecord record;
    std::optional<QDateTime> pendingSince;
    std::optional<QDateTime> heldSince;
};

// history's table by rows, for AlignedColumns: the heading, then a row for
// each operation.
QStringList historyHeading();
QStringList historyRow(const OperationRecord &operation);
QByteArray historyJson(const QString &ledgerPath, const QList<OperationRecord> &operations);

// The same document in pieces, for operations written as they are read:
// the start, each operation (`first` for the first), the end.
QByteArray historyJsonStart(const QString &ledgerPath);
QByteArray historyJsonOperation(const OperationRecord &operation, bool first);
QByteArray historyJsonEnd();

QString devicesTable(const QList<Device> &devices);
QByteArray devicesJson(const QString &ledgerPath, const QList<Device> &devices);

QString forgetText(const QStringList &forgotten, const QStringList &unknown);
QByteArray forgetJson(const QString &ledgerPath, const QStringList &forgotten, const QStringList &unknown);

} // namespace LedgerReport
