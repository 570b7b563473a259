// SPDX-License-Identifier: MIT
// Bounded growth: old operations go, once a day, but never what the rules on
// record read (a module's latest update that ended "updated"), and the file
// gives its free pages back.
#include "LedgerFixture.h"

#include "ledger/LedgerRetention.h"
#include "ledger/LedgerSchema.h"

#include <QFileInfo>
#include <QSet>

#include <csignal>

#include <sys/resource.h>

namespace {

using namespace std::chrono_literals;

struct Kept {
    QString mac;
    QString kind;
    QString result; // empty: never ended
    int daysAgo;
    bool kept;
};

// Module a's latest update that ended "updated" is old: it stays, and an
// older one goes. Module b updated recently: its old update goes. Old
// failures, dry runs, LED checks and interrupted operations go; recent ones stay.
const QList<Kept> operations{
    {QStringLiteral("02:00:00:00:00:0a"), QStringLiteral("update"), QStringLiteral("updated"), 800, false},
    {QStringLiteral("02:00:00:00:00:0a"), QStringLiteral("update"), QStringLiteral("updated"), 700, true},
    {QStringLiteral("02:00:00:00:00:0a"), QStringLiteral("update"), QStringLiteral("failed"), 600, false},
    {QStringLiteral("02:00:00:00:00:0a"), QStringLiteral("dry-run"), QStringLiteral("updated"), 500, false},
    {QStringLiteral("02:00:00:00:00:0b"), QStringLiteral("update"), QStringLiteral("updated"), 400, false},
    {QStringLiteral("02:00:00:00:00:0b"), QStringLiteral("led"), QStringLiteral("ok"), 390, false},
    {QStringLiteral("02:00:00:00:00:0b"), QStringLiteral("update"), QString(), 380, false},
    {QStringLiteral("02:00:00:00:00:0b"), QStringLiteral("update"), QStringLiteral("updated"), 10, true},
    {QStringLiteral("02:00:00:00:00:0b"), QStringLiteral("update"), QStringLiteral("failed"), 5, true},
    {QString(), QStringLiteral("update"), QStringLiteral("refused"), 700, false},
};

// A ledger of the format before incremental vacuum, with 5000 old failures
// of about 300 bytes each (1.5 MB), all in the file itself.
void makeOlderLedger(const QString &path)
{
    RawDatabase raw(path);
    raw.exec(QStringLiteral("PRAGMA journal_mode = WAL"));
    ASSERT_LEDGER_OK(LedgerSchema::bringUpToDate(raw.connection(), LedgerSchema::steps().mid(0, 2)));
    raw.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000)"
                            " INSERT INTO operations (kind, started, ended, result, mac, path, pid, boot_id, process_start)"
                            " SELECT 'update', '2020-01-01T00:00:00.000Z', '2020-01-01T00:01:00.000Z', 'failed',"
                            " printf('02:00:00:00:%02x:%02x', i / 256, i % 256), hex(randomblob(100)), 1, 'x', 1 FROM n"));
    raw.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    EXPECT_EQ(raw.value(QStringLiteral("PRAGMA auto_vacuum")).toInt(), 0);
}

// No file of this process grows past `bytes` while it lives: a full disk
// for every write beyond, which fails (EFBIG) instead of ending the process.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &before);
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = before;
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, previousHandler);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit before{};
    void (*previousHandler)(int) = nullptr;
};

using Retention = LedgerTest;

TEST_F(Retention, RemovesOldOperationsButKeepsWhatTheRulesRead)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QSet<qint64> expected;
    QList<qint64> ids;
    {
        Ledger ledger(path(), LedgerOptions{false, false, std::chrono::days(0)}); // nothing goes while filling
        for (const Kept &operation : operations) {
            const QDateTime started = now.addDays(-operation.daysAgo);
            const qint64 id = valueOf(ledger.beginOperation(operationStart(operation.kind, operation.mac, {}, started)));
            if (!operation.result.isEmpty()) {
                OperationEnd end;
                end.ended = started.addSecs(60);
                end.result = operation.result;
                ASSERT_LEDGER_OK(ledger.completeOperation(id, end));
            }
            ids.append(id);
            if (operation.kept)
                expected.insert(id);
        }
    }
    const std::optional<UpdateOnRecord> before = valueOf(Ledger(path()).latestUpdate(QStringLiteral("02:00:00:00:00:0a")));
    {
        RawDatabase raw(path());
        raw.exec(QStringLiteral("DELETE FROM ledger_state")); // a day has passed
    }

    Ledger ledger(path(), LedgerOptions{false, false, std::chrono::days(365)});
    ASSERT_LEDGER_OK(ledger.openForWriting());
    QSet<qint64> left;
    for (const OperationRecord &record : valueOf(ledger.history()))
        left.insert(record.id);
    EXPECT_EQ(left, expected);
    const std::optional<UpdateOnRecord> after = valueOf(ledger.latestUpdate(QStringLiteral("02:00:00:00:00:0a")));
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(after->id, before->id);
}

// The first writer of the day does it; a writer within the day does not; the
// next day's does. A reader never does.
TEST_F(Retention, RunsOnceADayByTheFirstWriter)
{
    const auto oldOperation = [this] {
        RawDatabase raw(path());
        raw.exec(QStringLiteral("INSERT INTO operations (kind, started, pid, boot_id, process_start)"
                                " VALUES ('led', '2020-01-01T00:00:00.000Z', 1, 'x', 1)"));
    };
    const auto count = [this] {
        RawDatabase raw(path());
        return raw.value(QStringLiteral("SELECT count(*) FROM operations")).toInt();
    };
    ASSERT_LEDGER_OK(Ledger(path()).openForWriting());
    oldOperation();
    EXPECT_TRUE(valueOf(Ledger(path()).history()).size() == 1);
    ASSERT_LEDGER_OK(Ledger(path()).openForWriting());
    EXPECT_EQ(count(), 1) << "within the day";

    RawDatabase raw(path());
    raw.exec(QStringLiteral("UPDATE ledger_state SET value = '%1'")
                 .arg(QDateTime::currentDateTimeUtc().addSecs(-25 * 3600).toString(Qt::ISODateWithMs)));
    ASSERT_LEDGER_OK(Ledger(path()).openForWriting());
    EXPECT_EQ(count(), 0) << "a day later";
}

// A new ledger gives free pages back a few at a time; one of before is
// switched to that with one VACUUM, and shrinks once old operations went.
TEST_F(Retention, FreePagesGoBackToTheFileSystem)
{
    ASSERT_LEDGER_OK(Ledger(path()).openForWriting());
    {
        RawDatabase raw(path());
        EXPECT_EQ(raw.value(QStringLiteral("PRAGMA auto_vacuum")).toInt(), 2);
    }

    const QString older = inFolder(QStringLiteral("older.sqlite"));
    makeOlderLedger(older);
    const qint64 filled = QFileInfo(older).size();
    ASSERT_LEDGER_OK(Ledger(older).openForWriting());
    RawDatabase raw(older);
    EXPECT_EQ(raw.value(QStringLiteral("PRAGMA auto_vacuum")).toInt(), 2);
    EXPECT_EQ(raw.value(QStringLiteral("SELECT count(*) FROM operations")).toInt(), 0);
    raw.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    EXPECT_LT(QFileInfo(older).size() * 4, filled) << filled;
}

// The day's upkeep that fails (here the one VACUUM of an older ledger, on a
// full disk) leaves the ledger usable, is told as a warning, and is tried
// again the next day, not by every writer that opens the file meanwhile.
TEST_F(Retention, UpkeepThatFailsIsToldAndTriedAgainTheNextDay)
{
    const QString older = inFolder(QStringLiteral("older.sqlite"));
    makeOlderLedger(older);
    const auto autoVacuum = [&older] { return RawDatabase(older).value(QStringLiteral("PRAGMA auto_vacuum")).toInt(); };
    const LedgerOptions keepingAll{false, false, std::chrono::days(0)};
    {
        Ledger ledger(older, keepingAll);
        {
            const FileSizeLimit fullDisk(QFileInfo(older).size() / 3);
            ASSERT_LEDGER_OK(ledger.openForWriting());
        }
        const QList<LedgerNotice> notices = ledger.takeNotices();
        ASSERT_EQ(notices.size(), 1);
        EXPECT_EQ(notices.first().kind, LedgerNotice::Kind::Warning);
        const QString said = notices.first().message;
        EXPECT_TRUE(said.startsWith(QStringLiteral("warning: "))) << said.toStdString();
        EXPECT_TRUE(said.contains(older)) << said.toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral("tried again tomorrow"))) << said.toStdString();
        ASSERT_LEDGER_OK(ledger.beginOperation(operationStart(QStringLiteral("update"), {}, {}, {})));
    }
    EXPECT_EQ(autoVacuum(), 0);

    {
        Ledger ledger(older, keepingAll);
        ASSERT_LEDGER_OK(ledger.openForWriting());
        EXPECT_TRUE(ledger.takeNotices().isEmpty());
    }
    EXPECT_EQ(autoVacuum(), 0) << "tried again within the day";

    RawDatabase(older).exec(QStringLiteral("UPDATE ledger_state SET value = '%1'")
                                .arg(QDateTime::currentDateTimeUtc().addSecs(-25 * 3600).toString(Qt::ISODateWithMs)));
    {
        Ledger ledger(older, keepingAll);
        ASSERT_LEDGER_OK(ledger.openForWriting());
        EXPECT_TRUE(ledger.takeNotices().isEmpty());
    }
    EXPECT_EQ(autoVacuum(), 2) << "the next day";
}

} // namespace
