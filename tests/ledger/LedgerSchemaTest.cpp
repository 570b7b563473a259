// SPDX-License-Identifier: MIT
// The file's format: version marks, migration in one transaction, and files
// that are not this program's ledger.
#include "LedgerFixture.h"

#include "ledger/LedgerSchema.h"

#include <QDir>

namespace {

using LedgerFormat = LedgerTest;

// Checks how a ledger file's format version is marked, raised and refused. The version is the
// number of schema steps applied, so tests build older files by running only the first steps and
// newer ones by appending a step. Ledger objects do the ordinary reading and writing, while a
// RawDatabase on the same file prepares it or looks at its marks and tables. Blocks close one
// connection before the next part begins wherever the state of the closed file matters.
void writeOneOperation(const QString &path)
{
    Ledger ledger(path);
    ASSERT_LEDGER_OK(ledger.beginOperation(
        operationStart(QStringLiteral("update"), QStringLiteral("02:00:00:00:00:01"), {}, referenceTime())));
}

// Sorting by name lets two listings be compared directly. Folders are not listed.
QStringList filesIn(const QTemporaryDir &folder)
{
    return QDir(folder.path()).entryList(QDir::Files, QDir::Name);
}

TEST_F(LedgerFormat, ANewFileIsMarkedWithTheLatestVersion)
{
    writeOneOperation(path());
    RawDatabase raw(path());
    // Version N means that the first N steps have run, so a new file carries the full count.
    EXPECT_EQ(raw.value(QStringLiteral("PRAGMA user_version")).toInt(), LedgerSchema::steps().size());
    EXPECT_EQ(raw.value(QStringLiteral("PRAGMA application_id")).toInt(), LedgerSchema::applicationId);
}

// The next format is one more step: a file of the version before gains it in
// one transaction and keeps its records; a step that fails leaves the file as
// it was.
TEST_F(LedgerFormat, AnOlderFileIsMigratedByTheStepsAfterItsVersion)
{
    writeOneOperation(path());
    RawDatabase raw(path());
    QList<LedgerSchema::Step> failing = LedgerSchema::steps();
    // The first statement is valid and the second is not, so the step fails after the column was
    // added. The missing column below then proves a rollback, not merely that nothing was tried.
    failing.append({QStringLiteral("ALTER TABLE operations ADD COLUMN note TEXT"), QStringLiteral("NOT SQL AT ALL")});
    const int latest = int(LedgerSchema::steps().size());
    EXPECT_FALSE(LedgerSchema::bringUpToDate(raw.connection(), failing).ok());
    EXPECT_EQ(raw.value(QStringLiteral("PRAGMA user_version")).toInt(), latest);
    EXPECT_EQ(raw.value(QStringLiteral("SELECT count(*) FROM pragma_table_info('operations') WHERE name = 'note'")).toInt(), 0);

    QList<LedgerSchema::Step> next = LedgerSchema::steps();
    // The same ALTER TABLE would fail on a duplicate column if the failed attempt had left
    // anything behind. The UPDATE shows that a step can also change the records already there.
    next.append({QStringLiteral("ALTER TABLE operations ADD COLUMN note TEXT"),
                 QStringLiteral("UPDATE operations SET note = 'from version 1'")});
    ASSERT_LEDGER_OK(LedgerSchema::bringUpToDate(raw.connection(), next));
    EXPECT_EQ(raw.value(QStringLiteral("PRAGMA user_version")).toInt(), latest + 1);
    EXPECT_EQ(raw.value(QStringLiteral("SELECT note FROM operations WHERE mac = '02:00:00:00:00:01'")).toString(),
              QStringLiteral("from version 1"));
    // Once there, the steps do not run again.
    ASSERT_LEDGER_OK(LedgerSchema::bringUpToDate(raw.connection(), next));
}

// A ledger of an earlier format, as an earlier release wrote it, is read as
// it is, also read-only, and gains the later steps with the first write,
// keeping its operations.
TEST_F(LedgerFormat, AnEarlierFormatIsReadAsItIsAndBroughtUpToDateByAWrite)
{
    // mid(0, format) takes the first steps only: one for format 1, two for format 2.
    for (const int format : {1, 2}) {
        SCOPED_TRACE(format);
        const QString file = inFolder(QStringLiteral("format-%1.sqlite").arg(format));
        {
            RawDatabase raw(file);
            // The journal mode is stored in the file, so WAL still applies when the ledger opens
            // it later.
            raw.exec(QStringLiteral("PRAGMA journal_mode = WAL"));
            ASSERT_LEDGER_OK(LedgerSchema::bringUpToDate(raw.connection(), LedgerSchema::steps().mid(0, format)));
            // This row has no end, and its pid lies above what Linux hands out, so no live process
            // can match it. It must read as interrupted.
            raw.exec(QStringLiteral("INSERT INTO operations (kind, started, mac, pid, boot_id, process_start)"
                                    " VALUES ('update', '2026-12-01T09:00:00.000Z', '02:00:00:00:00:01', 2147483647, 'x', 1)"));
            raw.exec(QStringLiteral("INSERT INTO operations (kind, started, ended, mac, result, verification, pid, boot_id,"
                                    " process_start) VALUES ('update', '2026-12-01T10:00:00.000Z', '2026-12-01T10:01:00.000Z',"
                                    " '02:00:00:00:00:01', 'updated', 'restart-pending', 1, 'x', 1)"));
        }
        // Both rounds only read, the second through a ledger that may write. The version must stay
        // the same in both, which shows that opening and reading do not migrate.
        for (const bool readOnly : {true, false}) {
            Ledger ledger(file, LedgerOptions{readOnly, false});
            const std::optional<UpdateOnRecord> latest = valueOf(ledger.latestUpdate(QStringLiteral("02:00:00:00:00:01")));
            ASSERT_TRUE(latest.has_value());
            EXPECT_EQ(latest->verification, QStringLiteral("restart-pending"));
            // The row was written without a verification time, which reads as an invalid date and
            // not as an error.
            EXPECT_FALSE(latest->verifiedAt.isValid());
            const QList<OperationRecord> history = valueOf(ledger.history());
            ASSERT_EQ(history.size(), 2);
            // The newest operation comes first, so index 1 is the one started at 09:00 and never
            // ended.
            EXPECT_EQ(history.at(1).state, OperationState::Interrupted);
            // The rows went into operations alone, and the device list is not filled from them.
            EXPECT_EQ(valueOf(ledger.devices()).size(), 0);
            RawDatabase raw(file);
            EXPECT_EQ(raw.value(QStringLiteral("PRAGMA user_version")).toInt(), format) << "read only";
        }
        // The first write applies the missing steps before it records the sighting. Both
        // operations must still be there afterwards.
        Ledger ledger(file);
        ASSERT_LEDGER_OK(ledger.recordSighting({QStringLiteral("02:00:00:00:00:01"), {}, {}, {}, {}, {}}));
        EXPECT_EQ(valueOf(ledger.history()).size(), 2);
        RawDatabase raw(file);
        EXPECT_EQ(raw.value(QStringLiteral("PRAGMA user_version")).toInt(), LedgerSchema::steps().size());
    }
}

// An empty SQLite file (version 0) becomes a ledger.
TEST_F(LedgerFormat, AnEmptyDatabaseBecomesALedger)
{
    {
        RawDatabase raw(path());
        raw.exec(QStringLiteral("PRAGMA user_version = 0"));
    }
    Ledger ledger(path());
    ASSERT_LEDGER_OK(ledger.recordSighting({QStringLiteral("02:00:00:00:00:01"), {}, {}, {}, {}, {}}));
    EXPECT_EQ(valueOf(ledger.devices()).size(), 1);
}

struct ForeignCase {
    std::string name;
    QStringList statements; // that make the file
    QString why;            // in the error's message
};

class ForeignFile : public LedgerTest, public testing::WithParamInterface<ForeignCase> {
};

// A valid SQLite file that is not this version's ledger is refused, and left
// exactly as it is: neither migrated nor moved aside.
TEST_P(ForeignFile, IsRefusedAndLeftAlone)
{
    {
        // The block closes this connection before the files are listed, so that its own side files
        // do not count as part of the state before.
        RawDatabase raw(path());
        for (const QString &statement : GetParam().statements)
            raw.exec(statement);
    }
    const QStringList before = filesIn(folder);
    {
        Ledger ledger(path());
        // A start with almost no fields is enough here, since the file must be refused before any
        // record matters.
        const LedgerResult<qint64> begun = ledger.beginOperation(operationStart(QStringLiteral("update"), {}, {}, {}));
        ASSERT_FALSE(begun.ok());
        EXPECT_EQ(begun.error().kind, LedgerErrorKind::Unavailable);
        EXPECT_TRUE(begun.error().message.contains(GetParam().why)) << begun.error().message.toStdString();
        EXPECT_TRUE(begun.error().message.contains(path()));
        // Reading fails as well, unlike with an unsafe path, where a reader goes on with a
        // warning.
        EXPECT_FALSE(ledger.history().ok());
        EXPECT_TRUE(ledger.takeNotices().isEmpty());
    }
    EXPECT_EQ(filesIn(folder), before) << "nothing made beside it";
    // Opened only after the listings were compared, because this connection could make files of
    // its own.
    RawDatabase raw(path());
    // The later_version file brings its own operations table, so one is expected there. In the
    // other cases a count of 0 shows that no schema step ran.
    EXPECT_EQ(raw.value(QStringLiteral("SELECT count(*) FROM sqlite_schema WHERE name = 'operations'")).toInt(),
              GetParam().name == "later_version" ? 1 : 0);
}

// The later_version file has the right application_id and is one step ahead of this program, so
// only its version speaks against it. The photos table without marks has version 0, as an empty
// database does, and must be told from one by its table. With application_id 42 the version of 1
// is one the ledger knows, and the file is still refused as another program's.
INSTANTIATE_TEST_SUITE_P(
    Files, ForeignFile,
    testing::Values(
        ForeignCase{"later_version",
                    {QStringLiteral("CREATE TABLE operations (id INTEGER PRIMARY KEY)"),
                     QStringLiteral("PRAGMA application_id = %1").arg(LedgerSchema::applicationId),
                     QStringLiteral("PRAGMA user_version = %1").arg(LedgerSchema::steps().size() + 1)},
                    QStringLiteral("later version")},
        ForeignCase{"another_programs_tables", {QStringLiteral("CREATE TABLE photos (id INTEGER PRIMARY KEY)")},
                    QStringLiteral("another program")},
        ForeignCase{"another_programs_mark",
                    {QStringLiteral("CREATE TABLE photos (id INTEGER PRIMARY KEY)"),
                     QStringLiteral("PRAGMA application_id = 42"), QStringLiteral("PRAGMA user_version = 1")},
                    QStringLiteral("another program")}),
    caseName<ForeignCase>);

} // namespace
