// SPDX-License-Identifier: MIT
#pragma once

#include "ledger/LedgerRecords.h"
#include "ledger/LedgerResult.h"

#include <QSqlDatabase>

#include <optional>

// The devices table: one row per MAC address with the last known values.
class DeviceTable {
public:
    explicit DeviceTable(QSqlDatabase connection) : db(std::move(connection)) {}

    // Inserts the device or updates its row; a sighting older than the row's
    // last one changes nothing, and the first sighting's time stays.
    LedgerStatus recordSighting(const DeviceSighting &sighting);
    LedgerResult<QList<DeviceRecord>> all();
    LedgerResult<std::optional<QString>> lastMacAt(const QString &ipAddress);
    // The version that the module of operation `operationId` runs now, known
    // after the operation (a confirmed update).
    LedgerStatus takeVersionOf(qint64 operationId, const QString &version);
    // Whether there was a row to delete.
    LedgerResult<bool> remove(const QString &macAddress);

private:
    QSqlDatabase db;
};
