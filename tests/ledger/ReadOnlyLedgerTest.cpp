// SPDX-License-Identifier: MIT
// Reads never write: a file that holds no ledger is reported and left exactly
// as it was, a read-only ledger makes and writes nothing, and only a program
// that may set a damaged file aside does.
#include "LedgerFixture.h"

#include "ledger/LedgerSchema.h"

#include <QDir>
#include <QFile>

#include <functional>
#include <map>

namespace {

// Every file under the folder with its content: what a read must leave as it was.
std::map<QString, QByteArray> snapshot(const QString &folder)
{
    std::map<QString, QByteArray> files;
    for (const QString &name : QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        QFile file(folder + u'/' + name);
        files[name] = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<folder>");
    }
    return files;
}

void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(content);
}

struct NoLedgerCase {
    std::string name;
    std::function<void(const QString &path)> make;
    QString why; // in the error's message
    bool newForAWriter = false; // a file without tables: a writer makes it a ledger
};

class FileWithoutLedger : public LedgerTest, public testing::WithParamInterface<NoLedgerCase> {
};

// history and devices (and a scan's writes, which may not set a file aside)
// report the file with an error naming it; nothing is written, made or moved,
// read-only or not. A program that writes reads an empty one as new.
TEST_P(FileWithoutLedger, IsReportedAndLeftAsItWas)
{
    GetParam().make(path());
    const std::map<QString, QByteArray> before = snapshot(folder.path());
    for (const bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly ? "read-only" : "reading");
        Ledger ledger(path(), LedgerOptions{readOnly, false});
        const LedgerResult<QList<OperationRecord>> history = ledger.history();
        ASSERT_FALSE(history.ok());
        EXPECT_EQ(history.error().kind, LedgerErrorKind::Unavailable);
        EXPECT_TRUE(history.error().message.contains(path())) << history.error().message.toStdString();
        EXPECT_TRUE(history.error().message.contains(GetParam().why)) << history.error().message.toStdString();
        EXPECT_FALSE(ledger.devices().ok());
        EXPECT_FALSE(ledger.latestUpdate(QStringLiteral("02:00:00:00:00:01")).ok());
        if (readOnly) {
            const LedgerStatus write = ledger.recordSighting({QStringLiteral("02:00:00:00:00:01"), {}, {}, {}, {}, {}});
            ASSERT_FALSE(write.ok());
            EXPECT_EQ(write.error().kind, LedgerErrorKind::ReadOnly);
        }
        EXPECT_TRUE(ledger.takeNotices().isEmpty());
    }
    if (GetParam().newForAWriter) {
        // A program that writes the ledger reads it as a new one, with nothing on record.
        Ledger writer(path(), LedgerOptions{.emptyIsNew = true});
        EXPECT_TRUE(valueOf(writer.history()).isEmpty());
        EXPECT_TRUE(valueOf(writer.devices()).isEmpty());
        EXPECT_FALSE(valueOf(writer.lastMacAtAddress(QStringLiteral("192.0.2.1"))).has_value());
    } else {
        // A program that may not set it aside cannot write it either, and
        // makes nothing beside it.
        Ledger scan(path(), LedgerOptions{.emptyIsNew = true});
        EXPECT_FALSE(scan.recordSighting({QStringLiteral("02:00:00:00:00:01"), {}, {}, {}, {}, {}}).ok());
        EXPECT_FALSE(scan.openForWriting().ok());
    }
    EXPECT_EQ(snapshot(folder.path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Files, FileWithoutLedger,
    testing::Values(
        NoLedgerCase{"zero_length", [](const QString &path) { writeFile(path, {}); }, QStringLiteral("holds no ledger"), true},
        NoLedgerCase{"random_bytes",
                     [](const QString &path) {
                         QByteArray bytes(20000, '\0');
                         for (qsizetype i = 0; i < bytes.size(); ++i)
                             bytes[i] = char((i * 7919 + 13) % 251);
                         writeFile(path, bytes);
                     },
                     QStringLiteral("damaged or not an SQLite database")},
        NoLedgerCase{"another_programs_database",
                     [](const QString &path) {
                         RawDatabase raw(path);
                         raw.exec(QStringLiteral("CREATE TABLE photos (id INTEGER PRIMARY KEY)"));
                     },
                     QStringLiteral("another program")},
        NoLedgerCase{"empty_database",
                     [](const QString &path) {
                         RawDatabase raw(path);
                         raw.exec(QStringLiteral("PRAGMA user_version = 0"));
                     },
                     QStringLiteral("holds no ledger"), true}),
    caseName<NoLedgerCase>);

using ReadOnlyLedger = LedgerTest;

// Nothing is made for a ledger that does not exist: reads find nothing, and
// every write fails with an error of its own.
TEST_F(ReadOnlyLedger, MakesNothingAndRefusesEveryWrite)
{
    const QString missing = inFolder(QStringLiteral("state/ledger.sqlite"));
    Ledger ledger(missing, LedgerOptions{true, true});
    EXPECT_TRUE(valueOf(ledger.history()).isEmpty());
    EXPECT_TRUE(valueOf(ledger.devices()).isEmpty());
    EXPECT_EQ(valueOf(ledger.latestUpdate(QStringLiteral("02:00:00:00:00:01"))), std::nullopt);

    const std::vector<std::pair<const char *, LedgerStatus>> writes{
        {"openForWriting", ledger.openForWriting()},
        {"recordSighting", ledger.recordSighting({QStringLiteral("02:00:00:00:00:01"), {}, {}, {}, {}, {}})},
        {"beginOperation", [&] {
             const LedgerResult<qint64> id = ledger.beginOperation(operationStart(QStringLiteral("dry-run"), {}, {}, {}));
             return id.ok() ? ledgerDone() : LedgerStatus(id.error());
         }()},
        {"forget", [&] {
             const LedgerResult<bool> gone = ledger.forget(QStringLiteral("02:00:00:00:00:01"));
             return gone.ok() ? ledgerDone() : LedgerStatus(gone.error());
         }()},
    };
    for (const auto &[call, status] : writes) {
        ASSERT_FALSE(status.ok()) << call;
        EXPECT_EQ(status.error().kind, LedgerErrorKind::ReadOnly) << call;
        EXPECT_TRUE(status.error().message.contains(missing)) << call << ": " << status.error().message.toStdString();
    }
    EXPECT_TRUE(QDir(folder.path()).isEmpty());
}

// A ledger at rest (no program has it open) is read without a byte changed or
// a companion made; one that a writer has open is read with its latest commits.
TEST_F(ReadOnlyLedger, ReadsWithoutLeavingATrace)
{
    {
        Ledger writer(path());
        ASSERT_LEDGER_OK(writer.recordSighting({QStringLiteral("02:00:00:00:00:01"), {}, {}, {}, {}, {}}));
        ASSERT_LEDGER_OK(writer.beginOperation(operationStart(QStringLiteral("update"), QStringLiteral("02:00:00:00:00:01"), {}, {})));
    }
    const std::map<QString, QByteArray> before = snapshot(folder.path());
    {
        Ledger reader(path(), LedgerOptions{true, false});
        EXPECT_EQ(valueOf(reader.devices()).size(), 1);
        EXPECT_EQ(valueOf(reader.history()).size(), 1);
    }
    EXPECT_EQ(snapshot(folder.path()), before);

    Ledger writer(path());
    ASSERT_LEDGER_OK(writer.recordSighting({QStringLiteral("02:00:00:00:00:02"), {}, {}, {}, {}, {}}));
    Ledger reader(path(), LedgerOptions{true, false});
    EXPECT_EQ(valueOf(reader.devices()).size(), 2);
    ASSERT_LEDGER_OK(writer.recordSighting({QStringLiteral("02:00:00:00:00:03"), {}, {}, {}, {}, {}}));
    EXPECT_EQ(valueOf(reader.devices()).size(), 3);
}

// Reading a ledger of an earlier format changes nothing of it; a program
// that writes brings it up to date.
TEST_F(ReadOnlyLedger, ReadingLeavesAnEarlierFormatAsItIs)
{
    {
        RawDatabase raw(path());
        ASSERT_LEDGER_OK(LedgerSchema::bringUpToDate(raw.connection(), LedgerSchema::steps().mid(0, 1)));
    }
    const std::map<QString, QByteArray> before = snapshot(folder.path());
    for (const bool readOnly : {true, false}) {
        Ledger reader(path(), LedgerOptions{readOnly, false});
        EXPECT_TRUE(valueOf(reader.history()).isEmpty());
        EXPECT_TRUE(valueOf(reader.devices()).isEmpty());
    }
    EXPECT_EQ(snapshot(folder.path()), before);
}

} // namespace
