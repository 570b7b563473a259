// SPDX-License-Identifier: MIT
#include "ledger/DeviceTable.h"

#include "ledger/LedgerSql.h"
#include "ledger/LedgerTime.h"

#include <QSqlError>
#include <QSqlQuery>

LedgerStatus DeviceTable::recordSighting(const DeviceSighting &sighting)
{
    if (sighting.macAddress.isEmpty())
        return LedgerError{LedgerErrorKind::Failed, QStringLiteral("a sighting without a MAC address"), 0};
    QSqlQuery query(db);
    query.prepare(QStringLiteral(
        "INSERT INTO devices (mac, name, ip, version, access_mode, first_seen, last_seen)"
        " VALUES (:mac, :name, :ip, :version, :mode, :seen, :seen)"
        " ON CONFLICT (mac) DO UPDATE SET"
        "  name = coalesce(excluded.name, name), ip = coalesce(excluded.ip, ip),"
        "  version = coalesce(excluded.version, version), access_mode = coalesce(excluded.access_mode, access_mode),"
        "  last_seen = excluded.last_seen"
        " WHERE excluded.last_seen >= last_seen"));
    query.bindValue(QStringLiteral(":mac"), sighting.macAddress.toLower());
    query.bindValue(QStringLiteral(":name"), textOrNull(sighting.name));
    query.bindValue(QStringLiteral(":ip"), textOrNull(sighting.ipAddress));
    query.bindValue(QStringLiteral(":version"), textOrNull(sighting.version));
    query.bindValue(QStringLiteral(":mode"), textOrNull(sighting.accessMode));
    query.bindValue(QStringLiteral(":seen"), ledgerTimeText(ledgerTimeOrNow(sighting.seen)));
    return executePrepared(query);
}

LedgerResult<QList<DeviceRecord>> DeviceTable::all()
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT mac, name, ip, version, access_mode, first_seen, last_seen"
                                   " FROM devices ORDER BY last_seen DESC, mac")))
        return ledgerErrorFrom(query.lastError());
    QList<DeviceRecord> devices;
    while (query.next()) {
        devices.append(DeviceRecord{query.value(0).toString(), query.value(1).toString(), query.value(2).toString(),
                                    query.value(3).toString(), query.value(4).toString(),
                                    ledgerTimeFromText(query.value(5).toString()),
                                    ledgerTimeFromText(query.value(6).toString())});
    }
    if (query.lastError().isValid())
        return ledgerErrorFrom(query.lastError());
    return devices;
}

LedgerResult<std::optional<QString>> DeviceTable::lastMacAt(const QString &ipAddress)
{
    QSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT mac FROM devices WHERE ip = :ip ORDER BY last_seen DESC LIMIT 1"));
    query.bindValue(QStringLiteral(":ip"), ipAddress);
    if (LedgerStatus done = executePrepared(query); !done.ok())
        return done.error();
    if (query.next())
        return std::optional<QString>(query.value(0).toString());
    if (query.lastError().isValid())
        return ledgerErrorFrom(query.lastError());
    return std::optional<QString>();
}

LedgerResult<bool> DeviceTable::remove(const QString &macAddress)
{
    QSqlQuery query(db);
    query.prepare(QStringLiteral("DELETE FROM devices WHERE mac = :mac"));
    query.bindValue(QStringLiteral(":mac"), macAddress.toLower());
    if (LedgerStatus done = executePrepared(query); !done.ok())
        return done.error();
    return query.numRowsAffected() > 0;
}
