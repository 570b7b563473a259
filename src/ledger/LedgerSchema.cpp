// SPDX-License-Identifier: MIT
#include "ledger/LedgerSchema.h"

#include "channel/OutcomeWords.h"
#include "ledger/LedgerSql.h"

namespace {

struct Marks {
    int version = 0;
    int applicationId = 0;
};

LedgerResult<Marks> readMarks(const QSqlDatabase &db)
{
    const LedgerResult<QVariant> version = queryValue(db, QStringLiteral("PRAGMA user_version"));
    if (!version.ok())
        return version.error();
    const LedgerResult<QVariant> application = queryValue(db, QStringLiteral("PRAGMA application_id"));
    if (!application.ok())
        return application.error();
    return Marks{version.value().toInt(), application.value().toInt()};
}

LedgerError refusal(const QString &why)
{
    return LedgerError{LedgerErrorKind::Unavailable, why, 0};
}

// Version 0 is a new file: one that already holds tables belongs to another program.
LedgerStatus checkOwnership(const QSqlDatabase &db, const Marks &marks, int latest)
{
    if (marks.version > latest)
        return refusal(QStringLiteral("it is in format %1 of a later version of the program; this version knows "
                                      "format %2").arg(QString::number(marks.version), QString::number(latest)));
    if (marks.version > 0 && marks.applicationId != LedgerSchema::applicationId)
        return refusal(QStringLiteral("it is an SQLite database of another program"));
    if (marks.version == 0) {
        const LedgerResult<QVariant> tables = queryValue(db, QStringLiteral("SELECT count(*) FROM sqlite_schema"));
        if (!tables.ok())
            return tables.error();
        if (tables.value().toInt() > 0 || (marks.applicationId != 0 && marks.applicationId != LedgerSchema::applicationId))
            return refusal(QStringLiteral("it is an SQLite database of another program"));
    }
    return ledgerDone();
}

LedgerStatus migrateLocked(const QSqlDatabase &db, const QList<LedgerSchema::Step> &steps)
{
    const LedgerResult<Marks> marks = readMarks(db);
    if (!marks.ok())
        return marks.error();
    if (LedgerStatus owned = checkOwnership(db, marks.value(), int(steps.size())); !owned.ok())
        return owned;
    for (qsizetype step = marks.value().version; step < steps.size(); ++step) {
        for (const QString &statement : steps.at(step)) {
            if (LedgerStatus done = executeStatement(db, statement); !done.ok())
                return done;
        }
    }
    if (LedgerStatus marked = executeStatement(db, QStringLiteral("PRAGMA application_id = %1").arg(LedgerSchema::applicationId));
        !marked.ok())
        return marked;
    return executeStatement(db, QStringLiteral("PRAGMA user_version = %1").arg(steps.size()));
}

// A word as an SQL string literal. The statements that hold one are stored
// in the file (triggers): each file keeps the text it was given.
QString literal(const QString &word)
{
    return u'\'' + QString(word).replace(u'\'', QStringLiteral("''")) + u'\'';
}

// Whether the operation `row` (NEW, OLD, or none for the table's own) is an
// update that ended "updated", as SQL.
QString endedUpdated(const QString &row = {})
{
    const QString prefix = row.isEmpty() ? QString() : row + u'.';
    return QStringLiteral("%1kind = %2 AND %1result = %3")
        .arg(prefix, literal(OutcomeWords::kindOf(Operation::Update, false)), literal(OutcomeWords::of(Result::Updated)));
}

// The id of the latest update of `mac` that ended "updated", as SQL.
QString latestUpdateOf(const QString &mac)
{
    return QStringLiteral("SELECT id FROM operations WHERE mac = %1 AND %2 ORDER BY ended DESC, id DESC LIMIT 1")
        .arg(mac, endedUpdated());
}

} // namespace

const QList<LedgerSchema::Step> &LedgerSchema::steps()
{
    static const QList<Step> all{
        // 1: devices and operations
        {
            QStringLiteral("CREATE TABLE devices ("
                           " mac TEXT PRIMARY KEY NOT NULL,"
                           " name TEXT, ip TEXT, version TEXT, access_mode TEXT,"
                           " first_seen TEXT NOT NULL, last_seen TEXT NOT NULL)"),
            QStringLiteral("CREATE INDEX devices_by_ip ON devices (ip, last_seen)"),
            QStringLiteral("CREATE TABLE operations ("
                           " id INTEGER PRIMARY KEY AUTOINCREMENT,"
                           " kind TEXT NOT NULL, started TEXT NOT NULL, ended TEXT, duration_ms INTEGER,"
                           " program_name TEXT, program_version TEXT, user_name TEXT, host TEXT,"
                           " mac TEXT, ip TEXT, name TEXT, version_before TEXT,"
                           " path TEXT, result TEXT, reason_code TEXT, changed INTEGER NOT NULL DEFAULT 0,"
                           " verification TEXT, version_after TEXT,"
                           " pid INTEGER NOT NULL, boot_id TEXT NOT NULL, process_start INTEGER NOT NULL)"),
            QStringLiteral("CREATE INDEX operations_by_mac ON operations (mac, started)"),
            QStringLiteral("CREATE INDEX operations_by_ip ON operations (ip, started)"),
            QStringLiteral("CREATE INDEX operations_by_start ON operations (started)"),
        },
        // 2: when and by what each verification was decided, and a module's
        // latest update found by one index seek
        {
            QStringLiteral("ALTER TABLE operations ADD COLUMN verified_at TEXT"),
            QStringLiteral("ALTER TABLE operations ADD COLUMN verified_by TEXT"),
            QStringLiteral("CREATE INDEX operations_latest_update ON operations (mac, kind, result, ended)"),
        },
        // 3: the run lock that tells whether an operation's program still
        // runs, the ledger's own state (when old operations were last
        // removed), and each device's latest update that ended "updated",
        // kept up to date by triggers, so that devices() needs no search per
        // device, and its devices in their order without a sort
        {
            QStringLiteral("ALTER TABLE operations ADD COLUMN run_lock TEXT"),
            QStringLiteral("CREATE TABLE ledger_state (key TEXT PRIMARY KEY NOT NULL, value TEXT)"),
            QStringLiteral("ALTER TABLE devices ADD COLUMN latest_update INTEGER"),
            QStringLiteral("UPDATE devices SET latest_update = (%1)").arg(latestUpdateOf(QStringLiteral("devices.mac"))),
            QStringLiteral("CREATE TRIGGER latest_update_on_insert AFTER INSERT ON operations"
                           " WHEN %1"
                           " BEGIN UPDATE devices SET latest_update = (%2) WHERE mac = NEW.mac; END")
                .arg(endedUpdated(QStringLiteral("NEW")), latestUpdateOf(QStringLiteral("NEW.mac"))),
            QStringLiteral("CREATE TRIGGER latest_update_on_end AFTER UPDATE OF kind, result, ended, mac ON operations"
                           " BEGIN UPDATE devices SET latest_update = (%1) WHERE mac = NEW.mac;"
                           " UPDATE devices SET latest_update = (%2) WHERE mac = OLD.mac AND OLD.mac IS NOT NEW.mac; END")
                .arg(latestUpdateOf(QStringLiteral("NEW.mac")), latestUpdateOf(QStringLiteral("OLD.mac"))),
            QStringLiteral("CREATE TRIGGER latest_update_on_delete AFTER DELETE ON operations"
                           " WHEN %1"
                           " BEGIN UPDATE devices SET latest_update = (%2) WHERE mac = OLD.mac AND latest_update = OLD.id; END")
                .arg(endedUpdated(QStringLiteral("OLD")), latestUpdateOf(QStringLiteral("OLD.mac"))),
            QStringLiteral("CREATE INDEX devices_by_last_seen ON devices (last_seen DESC, mac)"),
            QStringLiteral("CREATE TRIGGER latest_update_of_new_device AFTER INSERT ON devices"
                           " BEGIN UPDATE devices SET latest_update = (%1) WHERE mac = NEW.mac; END")
                .arg(latestUpdateOf(QStringLiteral("NEW.mac"))),
        },
    };
    return all;
}

LedgerStatus LedgerSchema::checkOwner(const QSqlDatabase &db, const QList<Step> &steps)
{
    const LedgerResult<Marks> marks = readMarks(db);
    if (!marks.ok())
        return marks.error();
    return checkOwnership(db, marks.value(), int(steps.size()));
}

LedgerResult<int> LedgerSchema::version(const QSqlDatabase &db)
{
    const LedgerResult<Marks> marks = readMarks(db);
    if (!marks.ok())
        return marks.error();
    return marks.value().version;
}

LedgerStatus LedgerSchema::readAsLatest(const QSqlDatabase &db, int fileVersion)
{
    // Temporary views shadow the file's tables for this connection alone:
    // the columns that later steps added read as unknown.
    QStringList added;
    if (fileVersion < 2)
        added << QStringLiteral("NULL AS verified_at") << QStringLiteral("NULL AS verified_by");
    if (fileVersion < 3)
        added << QStringLiteral("NULL AS run_lock");
    if (added.isEmpty())
        return ledgerDone();
    if (LedgerStatus devices = executeStatement(
            db, QStringLiteral("CREATE TEMP VIEW IF NOT EXISTS devices AS SELECT *, NULL AS latest_update FROM main.devices"));
        !devices.ok())
        return devices;
    return executeStatement(db, QStringLiteral("CREATE TEMP VIEW IF NOT EXISTS operations AS SELECT *, %1 FROM main.operations")
                                    .arg(added.join(QStringLiteral(", "))));
}

LedgerStatus LedgerSchema::bringUpToDate(const QSqlDatabase &db, const QList<Step> &steps)
{
    const LedgerResult<Marks> marks = readMarks(db);
    if (!marks.ok())
        return marks.error();
    if (marks.value().version == steps.size() && marks.value().applicationId == applicationId)
        return ledgerDone();

    // Read again under the write lock: another process may have migrated meanwhile.
    return inWriteTransaction(db, [&] { return migrateLocked(db, steps); });
}
