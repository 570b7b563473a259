// SPDX-License-Identifier: MIT
#include "LedgerFixture.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>

#include <atomic>

// Gives the ledger tests plain SQL access to a ledger file, ready-made records and a way to damage
// the file's bytes. A RawDatabase opens its connection when made and drops it when destroyed, so
// the enclosing block decides how long a test holds the file. A failed statement marks the test as
// failed but does not stop it, and value() then gives an invalid QVariant.
RawDatabase::RawDatabase(const QString &path)
{
    static std::atomic<int> count{0};
    // Qt replaces a connection that is added under a name in use, so the counter keeps several
    // apart: raw-1, raw-2.
    name = QStringLiteral("raw-%1").arg(++count);
    db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(path);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
    EXPECT_TRUE(db.open()) << db.lastError().text().toStdString();
}

RawDatabase::~RawDatabase()
{
    db.close();
    // removeDatabase() expects no QSqlDatabase object to use the connection any more, so the
    // member lets go of it first.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(name);
}

void RawDatabase::exec(const QString &sql)
{
    QSqlQuery query(db);
    EXPECT_TRUE(query.exec(sql)) << sql.toStdString() << ": " << query.lastError().text().toStdString();
}

QVariant RawDatabase::value(const QString &sql)
{
    QSqlQuery query(db);
    EXPECT_TRUE(query.exec(sql)) << sql.toStdString() << ": " << query.lastError().text().toStdString();
    return query.next() ? query.value(0) : QVariant();
}

OperationStart operationStart(const QString &kind, const QString &mac, const QString &ip, const QDateTime &started)
{
    OperationStart start;
    start.kind = kind;
    start.started = started;
    start.programName = QStringLiteral("tamsel-firmup-cli");
    start.programVersion = QStringLiteral("1.0.1.0");
    start.macAddress = mac;
    start.ipAddress = ip;
    return start;
}

VerificationRecord verification(qint64 id, const QString &word, const QString &versionAfter, const QString &by)
{
    VerificationRecord verified;
    verified.id = id;
    verified.verification = word;
    verified.versionAfter = versionAfter;
    verified.verifiedBy = by;
    return verified;
}

QDateTime referenceTime()
{
    return QDateTime(QDate(2026, 12, 17), QTime(12, 0), Qt::UTC);
}

void overwriteFrom(const QString &path, qint64 offset, char byte)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // The file keeps its size: with 4096 bytes and offset 100, the last 3996 are replaced.
    const qint64 size = file.size();
    ASSERT_GT(size, offset);
    ASSERT_TRUE(file.seek(offset));
    ASSERT_EQ(file.write(QByteArray(size - offset, byte)), size - offset);
}
