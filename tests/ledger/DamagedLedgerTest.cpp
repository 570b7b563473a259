// SPDX-License-Identifier: MIT
// A damaged ledger is moved aside with its -wal and -shm, once, and a new one
// takes its place without the caller losing the call.
#include "LedgerFixture.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include "ledger/LedgerFile.h"

#include <cerrno>
#include <cstdio>

#include <map>
#include <thread>

namespace {

const QString corruptName = QStringLiteral(R"(ledger\.sqlite\.corrupt-\d{8}T\d{6}Z)");

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(content);
}

// The names in the folder that were moved aside, e.g. ledger.sqlite.corrupt-20261217T101500Z-wal.
QStringList setAside(const QTemporaryDir &folder)
{
    return QDir(folder.path()).entryList({QStringLiteral("ledger.sqlite.corrupt-*")}, QDir::Files, QDir::Name);
}

// A ledger of some pages whose pages after the first (the tables) are then
// overwritten: the file opens, and the damage shows only when a table is read.
void damagedAfterTheFirstPage(const QString &path)
{
    {
        Ledger ledger(path);
        for (int i = 0; i < 50; ++i)
            ASSERT_LEDGER_OK(ledger.beginOperation(operationStart(
                QStringLiteral("update"), QStringLiteral("02:00:00:00:00:%1").arg(i, 2, 10, QLatin1Char('0')), {}, {})));
    }
    constexpr qint64 pageSize = 4096;
    overwriteFrom(path, pageSize, '\xa5');
}

// A program that changes modules: it may set a damaged file aside.
const LedgerOptions settingAside{false, true};

using DamagedLedger = LedgerTest;

// Text where the ledger should be is "not a database" at once; its garbage
// companions go with it, and the notice is given once. SQLite rewrites the
// -shm, an index it rebuilds on opening; the file and its -wal stay as found.
TEST_F(DamagedLedger, AFileOfTextIsMovedAsideWithItsCompanions)
{
    const QByteArray text = "these are notes, not a ledger\n";
    writeFile(path(), text);
    writeFile(path() + QStringLiteral("-wal"), QByteArray(5000, 'w'));
    writeFile(path() + QStringLiteral("-shm"), QByteArray(32768, 's'));

    Ledger ledger(path(), settingAside);
    ASSERT_LEDGER_OK(ledger.recordSighting({QStringLiteral("02:00:00:00:00:01"), {}, {}, {}, {}, {}}));
    EXPECT_EQ(valueOf(ledger.devices()).size(), 1);

    const QStringList aside = setAside(folder);
    ASSERT_EQ(aside.size(), 3) << aside.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^%1$").arg(corruptName)).match(aside.at(0)).hasMatch());
    EXPECT_EQ(aside.at(1), aside.at(0) + QStringLiteral("-shm"));
    EXPECT_EQ(aside.at(2), aside.at(0) + QStringLiteral("-wal"));
    EXPECT_EQ(contentOf(inFolder(aside.at(0))), text);
    EXPECT_EQ(contentOf(inFolder(aside.at(2))), QByteArray(5000, 'w'));

    const QList<LedgerNotice> notices = ledger.takeNotices();
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices.at(0).kind, LedgerNotice::Kind::MovedAside);
    EXPECT_EQ(notices.at(0).message, QStringLiteral("the ledger %1 was damaged; kept as %2 and a new one started")
                                 .arg(path(), inFolder(aside.at(0))));
    EXPECT_TRUE(ledger.takeNotices().isEmpty());
}

// Damage found by a read after the file opened fine: the read is answered
// from the new ledger.
TEST_F(DamagedLedger, DamageFoundLaterIsCheckedAndMovedAside)
{
    damagedAfterTheFirstPage(path());
    const QByteArray damaged = contentOf(path());

    Ledger ledger(path(), settingAside);
    const LedgerResult<QList<OperationRecord>> history = ledger.history();
    ASSERT_LEDGER_OK(history);
    EXPECT_TRUE(history.value().isEmpty());
    ASSERT_EQ(ledger.takeNotices().size(), 1);

    const QStringList aside = setAside(folder);
    ASSERT_FALSE(aside.isEmpty());
    EXPECT_EQ(contentOf(inFolder(aside.at(0))), damaged);
    ASSERT_LEDGER_OK(ledger.beginOperation(operationStart(QStringLiteral("update"), {}, {}, {})));
    EXPECT_EQ(valueOf(ledger.history()).size(), 1);
}

// Two ledgers (two processes would do the same) meet the damaged file at the
// same moment: it is moved aside once, and both go on with one new ledger.
TEST_F(DamagedLedger, IsMovedAsideOnceWhenTwoMeetIt)
{
    writeFile(path(), "these are notes, not a ledger\n");
    Ledger first(path(), settingAside);
    Ledger second(path(), settingAside);
    std::thread other([&] { EXPECT_LEDGER_OK(second.recordSighting({QStringLiteral("02:00:00:00:00:02"), {}, {}, {}, {}, {}})); });
    EXPECT_LEDGER_OK(first.recordSighting({QStringLiteral("02:00:00:00:00:01"), {}, {}, {}, {}, {}}));
    other.join();

    EXPECT_EQ(setAside(folder).size(), 1) << setAside(folder).join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(first.takeNotices().size() + second.takeNotices().size(), 1);
    EXPECT_EQ(valueOf(first.devices()).size(), 2);
    EXPECT_EQ(valueOf(second.devices()).size(), 2);
}

// Another process moved the file aside while two ledgers had it open: each
// goes on with the new file at the path, and the moved file keeps its records.
TEST_F(DamagedLedger, LedgersFollowTheNewFileAtThePath)
{
    Ledger first(path());
    Ledger second(path());
    ASSERT_LEDGER_OK(first.recordSighting({QStringLiteral("02:00:00:00:00:00"), {}, {}, {}, {}, {}}));
    ASSERT_EQ(valueOf(second.devices()).size(), 1);
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        ASSERT_TRUE(QFile::rename(path() + suffix, inFolder(QStringLiteral("moved")) + suffix));

    ASSERT_LEDGER_OK(second.recordSighting({QStringLiteral("02:00:00:00:00:02"), {}, {}, {}, {}, {}}));
    ASSERT_LEDGER_OK(first.recordSighting({QStringLiteral("02:00:00:00:00:01"), {}, {}, {}, {}, {}}));

    Ledger third(path());
    EXPECT_EQ(valueOf(third.devices()).size(), 2);
    EXPECT_EQ(valueOf(first.devices()).size(), 2);
    EXPECT_EQ(valueOf(second.devices()).size(), 2);
    Ledger old(inFolder(QStringLiteral("moved")));
    EXPECT_EQ(valueOf(old.devices()).size(), 1);
}

// A move aside that fails part of the way undoes what it did: the damaged
// file and its companions all stay where they were, so that no -wal of the
// old file ever sits beside a new ledger. Each rename fails in turn.
TEST_F(DamagedLedger, AMoveAsideIsAllOrNothing)
{
    const std::map<QString, QByteArray> companions{{QString(), "damaged"}, {QStringLiteral("-wal"), "old wal"},
                                                   {QStringLiteral("-shm"), "old shm"}};
    for (int failing = 1; failing <= 4; ++failing) {
        SCOPED_TRACE(failing);
        for (const auto &[suffix, content] : companions)
            writeFile(path() + suffix, content);
        int calls = 0;
        const LedgerFile::Moved moved = LedgerFile(path()).moveAside(referenceTime(), [&](const char *from, const char *to) {
            if (++calls == failing) {
                errno = EXDEV;
                return -1;
            }
            return std::rename(from, to);
        });
        if (failing <= 3) {
            EXPECT_TRUE(moved.newPath.isEmpty());
            EXPECT_TRUE(moved.problem.contains(QStringLiteral("cannot rename"))) << moved.problem.toStdString();
            EXPECT_TRUE(setAside(folder).isEmpty()) << setAside(folder).join(u' ').toStdString();
            for (const auto &[suffix, content] : companions)
                EXPECT_EQ(contentOf(path() + suffix), content) << suffix.toStdString();
        } else {
            ASSERT_FALSE(moved.newPath.isEmpty()) << moved.problem.toStdString();
            EXPECT_EQ(setAside(folder).size(), 3);
            for (const auto &[suffix, content] : companions) {
                EXPECT_FALSE(QFile::exists(path() + suffix)) << suffix.toStdString();
                EXPECT_EQ(contentOf(moved.newPath + suffix), content) << suffix.toStdString();
            }
        }
    }
}

// A program that may not set a damaged file aside (a scan, a query, a dry
// run, history) gets the damage as an error and leaves the file as it is.
TEST_F(DamagedLedger, StaysWhereItIsForAProgramThatMayNotSetItAside)
{
    damagedAfterTheFirstPage(path());
    const QByteArray damaged = contentOf(path());
    Ledger ledger(path());
    const LedgerResult<QList<OperationRecord>> history = ledger.history();
    ASSERT_FALSE(history.ok());
    EXPECT_TRUE(history.error().message.contains(QStringLiteral("damaged"))) << history.error().message.toStdString();
    EXPECT_FALSE(ledger.recordSighting({QStringLiteral("02:00:00:00:00:01"), {}, {}, {}, {}, {}}).ok());
    EXPECT_TRUE(setAside(folder).isEmpty());
    EXPECT_EQ(contentOf(path()), damaged);
    EXPECT_TRUE(ledger.takeNotices().isEmpty());
}

// Another process moves the file away in the middle of a write: the write
// notices it before its commit and is made on the file now at the path; the
// moved file does not take it.
TEST_F(DamagedLedger, AWriteNoticesAFileMovedUnderItBeforeItsCommit)
{
    const QString mac = QStringLiteral("02:00:00:00:00:01");
    Ledger ledger(path());
    const qint64 id = valueOf(ledger.beginOperation(operationStart(QStringLiteral("update"), mac, {}, referenceTime())));
    OperationEnd end;
    end.result = QStringLiteral("updated");
    ASSERT_LEDGER_OK(ledger.completeOperation(id, end));

    bool movedOnce = false;
    DeviceSighting sighting{mac, {}, {}, QStringLiteral("2.45.0"), {}, {}, true};
    ASSERT_LEDGER_OK(ledger.recordSightings({sighting}, [&](const DeviceSighting &, const UpdateOnRecord &) {
        if (!movedOnce) {
            movedOnce = true;
            for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
                EXPECT_TRUE(QFile::rename(path() + suffix, inFolder(QStringLiteral("moved")) + suffix));
        }
        return std::optional<VerificationRecord>();
    }));
    EXPECT_TRUE(movedOnce);
    EXPECT_EQ(valueOf(ledger.devices()).size(), 1);
    Ledger old(inFolder(QStringLiteral("moved")));
    EXPECT_TRUE(valueOf(old.devices()).isEmpty()) << "the moved file took the write";
}

} // namespace
