// SPDX-License-Identifier: MIT
#include "ledger/DeviceTable.h"

#include "channel/OutcomeWords.h"
#include "ledger/LedgerSql.h"
#include "ledger/LedgerTime.h"

#include <QSqlError>
#include <QSqlQuery>

// Keeps the last known values of each device in a row keyed by its lower-case MAC address.
// Sightings are merged into that row by a single upsert, and a confirmed update can later correct
// its version through the operation it belongs to. The reading calls go through their rows and
// then ask the query for an error, so that a read cut short is not taken for a complete one.
LedgerStatus DeviceTable::recordSighting(const DeviceSighting &sighting)
{
    // Without this check, devices of unknown MAC address would all be merged into one row with an
    // empty key.
    if (sighting.macAddress.isEmpty())
        return LedgerError{LedgerErrorKind::Failed, QStringLiteral("a sighting without a MAC address"), 0};
    QSqlQuery query(db);
    // A value bound as null keeps what the row has: a sighting that knows only the IP address
    // leaves name and version alone. On an insert `:seen` fills both times; the update part leaves
    // first_seen out, which is how it stays. The last condition compares the times as stored, so
    // their text form has to sort in time order; an equal time still updates.
    query.prepare(QStringLiteral(
        "INSERT INTO devices (mac, name, ip, version, access_mode, first_seen, last_seen)"
        " VALUES (:mac, :name, :ip, :version, :mode, :seen, :seen)"
        " ON CONFLICT (mac) DO UPDATE SET"
        "  name = coalesce(excluded.name, name), ip = coalesce(excluded.ip, ip),"
        "  version = coalesce(excluded.version, version), access_mode = coalesce(excluded.access_mode, access_mode),"
        "  last_seen = excluded.last_seen"
        " WHERE excluded.last_seen >= last_seen"));
    // The MAC address is the conflict key: another spelling of the same address would start a
    // second row. remove() lowers it likewise.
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
    // Each device with its latest update that ended "updated": the one its
    // row names (the triggers keep it), else, in a file of an earlier
    // format, found by one index seek.
    QSqlQuery query(db);
    query.setForwardOnly(true);
    // The LEFT JOIN keeps devices that have no such update, with null operation columns. Devices
    // last seen at the same time are ordered by MAC address, so the list comes out the same each
    // time.
    query.prepare(QStringLiteral(
        "SELECT d.mac, d.name, d.ip, d.version, d.access_mode, d.first_seen, d.last_seen,"
        " o.id, o.ended, o.verification"
        " FROM devices d LEFT JOIN operations o ON o.id = COALESCE(d.latest_update, ("
        "  SELECT id FROM operations WHERE mac = d.mac AND kind = :update AND result = :updated"
        "  ORDER BY ended DESC, id DESC LIMIT 1))"
        " ORDER BY d.last_seen DESC, d.mac"));
    query.bindValue(QStringLiteral(":update"), OutcomeWords::of(Operation::Update));
    query.bindValue(QStringLiteral(":updated"), OutcomeWords::of(Result::Updated));
    if (LedgerStatus done = executePrepared(query); !done.ok())
        return done.error();
    QList<DeviceRecord> devices;
    while (query.next()) {
        DeviceRecord device{query.value(0).toString(), query.value(1).toString(), query.value(2).toString(),
                            query.value(3).toString(), query.value(4).toString(),
                            ledgerTimeFromText(query.value(5).toString()),
                            ledgerTimeFromText(query.value(6).toString()), std::nullopt};
        // A null operation id means no update, and latestUpdate stays unset. The query selects
        // only id, end and verification, so the other fields are left empty.
        if (!query.value(7).isNull()) {
            device.latestUpdate = UpdateOnRecord{query.value(7).toLongLong(),
                                                 ledgerTimeFromText(query.value(8).toString()),
                                                 {},
                                                 query.value(9).toString(),
                                                 {},
                                                 {},
                                                 {}};
        }
        devices.append(device);
    }
    // next() gives false at the last row and on an error alike; only this check tells them apart.
    if (query.lastError().isValid())
        return ledgerErrorFrom(query.lastError());
    return devices;
}

// Several rows may hold the same IP address, since a device's row keeps its last one after another
// device has taken it over. The row seen last wins; no row gives an empty optional, not an error.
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

// Finds the device through the operation's MAC address. For an unknown id the subselect is null,
// no row matches, and the call still succeeds. last_seen is left as it is: this is not a sighting.
LedgerStatus DeviceTable::takeVersionOf(qint64 operationId, const QString &version)
{
    QSqlQuery query(db);
    query.prepare(QStringLiteral(
        "UPDATE devices SET version = :version WHERE mac = (SELECT mac FROM operations WHERE id = :id)"));
    query.bindValue(QStringLiteral(":version"), version);
    query.bindValue(QStringLiteral(":id"), operationId);
    return executePrepared(query);
}

LedgerResult<bool> DeviceTable::remove(const QString &macAddress)
{
    QSqlQuery query(db);
    query.prepare(QStringLiteral("DELETE FROM devices WHERE mac = :mac"));
    query.bindValue(QStringLiteral(":mac"), macAddress.toLower());
    if (LedgerStatus done = executePrepared(query); !done.ok())
        return done.error();
    // The MAC address is unique in the table, so this is one row or none.
    return query.numRowsAffected() > 0;
}
