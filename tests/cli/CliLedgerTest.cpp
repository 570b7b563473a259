// SPDX-License-Identifier: MIT
// history and devices as a fleet admin runs them: --since to the second,
// --limit, read-only, files that hold no ledger, unsafe paths; and the
// ledger options of the commands that write it.
#include "CliFixture.h"

#include "cli/AlignedColumns.h"
#include "cli/CommandLine.h"
#include "cli/ExitStatus.h"
#include "cli/LedgerCommands.h"
#include "cli/LedgerReport.h"
#include "ledger/Ledger.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <atomic>
#include <map>
#include <thread>

#include <sys/stat.h>

namespace {

QDateTime at(const QString &isoTime)
{
    return QDateTime::fromString(isoTime, Qt::ISODateWithMs);
}

class CliLedgerTest : public CliFixture {
protected:
    // Ended updates of one module, started at these times.
    void recordUpdatesAt(const QList<QDateTime> &starts, const QString &mac = u"00:06:66:12:ab:01"_s)
    {
        Ledger ledger(ledgerPath);
        QList<EndedOperation> operations;
        for (const QDateTime &started : starts) {
            EndedOperation operation;
            operation.start.kind = u"update"_s;
            operation.start.started = started;
            operation.start.macAddress = mac;
            operation.end.ended = started.addSecs(30);
            operation.end.result = u"updated"_s;
            operations.append(operation);
        }
        ASSERT_TRUE(ledger.recordEndedOperations(operations).ok());
    }

    qsizetype listed(const QStringList &arguments)
    {
        console.clear();
        EXPECT_EQ(run(arguments + QStringList{u"--json"_s}), ExitStatus::AllWell) << console.stdErr().toStdString();
        return jsonOutput().value(u"operations"_s).toArray().size();
    }

    std::map<QString, QByteArray> filesInLedgerFolder() const
    {
        std::map<QString, QByteArray> files;
        for (const QString &name : QDir(ledgerDirectory.path()).entryList(QDir::Files | QDir::Hidden)) {
            QFile file(ledgerDirectory.filePath(name));
            files[name] = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }
        return files;
    }
};

// A time with Z or an offset is that moment, one without a zone is UTC, a
// date alone is that day's start in UTC: never the whole day of a time.
TEST_F(CliLedgerTest, SinceIsHonouredToTheSecond)
{
    recordUpdatesAt({at(u"2026-12-18T03:59:59.000Z"_s), at(u"2026-12-18T04:00:00.000Z"_s),
                     at(u"2026-12-18T05:30:00.000Z"_s), at(u"2026-12-17T23:00:00.000Z"_s)});
    const struct {
        QString since;
        qsizetype expected;
    } cases[] = {
        {u"2026-12-18T04:00:00Z"_s, 2},
        {u"2026-12-18T04:00:00.001Z"_s, 1},
        {u"2026-12-18T05:00:00+01:00"_s, 2},
        {u"2026-12-18T03:00:00-01:00"_s, 2},
        {u"2026-12-18T04:00:00"_s, 2},
        {u"2026-12-18T03:59"_s, 3},
        {u"2026-12-18"_s, 3},
        {u"2026-12-17"_s, 4},
    };
    for (const auto &asked : cases)
        EXPECT_EQ(listed({u"history"_s, u"--since"_s, asked.since}), asked.expected) << asked.since.toStdString();

    for (const QString &wrong : {u"2026-12-18T25:00:00Z"_s, u"18.12.2026"_s, u"2026-12-18Z"_s}) {
        console.clear();
        EXPECT_EQ(run({u"history"_s, u"--since"_s, wrong}), ExitStatus::UsageOrSettings) << wrong.toStdString();
        EXPECT_TRUE(console.stdErr().contains(u"--since"_s));
    }
}

// The table shows the newest 50 and says so when there are more; --limit
// asks for another number and 0 for all; JSON lists all unless --limit says.
TEST_F(CliLedgerTest, LimitOfTheTableAndOfJson)
{
    QList<QDateTime> starts;
    for (int i = 0; i < 60; ++i)
        starts.append(at(u"2026-12-01T00:00:00.000Z"_s).addSecs(60 * i));
    recordUpdatesAt(starts);

    const auto tableRows = [this](const QStringList &arguments) {
        console.clear();
        EXPECT_EQ(run(arguments), ExitStatus::AllWell) << console.stdErr().toStdString();
        return console.stdOut().split(u'\n', Qt::SkipEmptyParts).size() - 1; // less the heading
    };
    EXPECT_EQ(tableRows({u"history"_s}), 50);
    EXPECT_TRUE(console.stdErr().contains(u"--limit 0"_s)) << console.stdErr().toStdString();
    EXPECT_TRUE(console.stdOut().contains(u"2026-12-01 00:59:00"_s)) << "the newest";
    EXPECT_EQ(tableRows({u"history"_s, u"--limit"_s, u"0"_s}), 60);
    EXPECT_TRUE(console.stdErr().isEmpty());
    EXPECT_EQ(tableRows({u"history"_s, u"--limit"_s, u"7"_s}), 7);

    EXPECT_EQ(listed({u"history"_s}), 60);
    EXPECT_EQ(listed({u"history"_s, u"--limit"_s, u"0"_s}), 60);
    EXPECT_EQ(listed({u"history"_s, u"--limit"_s, u"5"_s}), 5);
    const QJsonArray newest = jsonOutput().value(u"operations"_s).toArray();
    EXPECT_EQ(newest.first().toObject().value(u"started"_s).toString(), u"2026-12-01T00:59:00Z"_s);
    EXPECT_EQ(jsonOutput().value(u"command"_s).toString(), u"history"_s);
    EXPECT_EQ(jsonOutput().value(u"ledger"_s).toString(), ledgerPath);

    console.clear();
    EXPECT_EQ(run({u"history"_s, u"--limit"_s, u"-1"_s}), ExitStatus::UsageOrSettings);
}

// More operations than one piece of output holds, as JSON and as the table:
// pieces go out while the ledger is still read (on the ledger's own thread,
// which hands the operations over), and together they are what the whole
// list makes at once: one JSON document with every operation, a table whose
// columns fit its widest cell, wherever that is.
TEST_F(CliLedgerTest, HistoryIsWrittenAsItIsRead)
{
    QList<QDateTime> starts;
    for (int i = 0; i < 1000; ++i)
        starts.append(at(u"2026-12-01T00:00:00.000Z"_s).addSecs(i));
    recordUpdatesAt(starts);
    {
        // The oldest, read last, has the widest name.
        EndedOperation widest;
        widest.start.kind = u"update"_s;
        widest.start.started = at(u"2026-11-30T00:00:00.000Z"_s);
        widest.start.macAddress = u"00:06:66:12:ab:02"_s;
        widest.start.name = u"Wifly-GSX-of-the-far-end-of-the-hall"_s;
        widest.end.result = u"failed"_s;
        ASSERT_TRUE(Ledger(ledgerPath).recordEndedOperations({widest}).ok());
    }
    const std::thread::id testThread = std::this_thread::get_id();
    std::atomic<int> pieces = 0;
    std::atomic<int> whileReading = 0;
    console.outHook = [&](const QString &) {
        ++pieces;
        if (std::this_thread::get_id() != testThread)
            ++whileReading;
    };

    for (const bool json : {true, false}) {
        SCOPED_TRACE(json ? "JSON" : "table");
        pieces = 0;
        whileReading = 0;
        console.clear();
        const QStringList all{u"history"_s, u"--limit"_s, u"0"_s};
        ASSERT_EQ(run(json ? all + QStringList{u"--json"_s} : all), ExitStatus::AllWell) << console.stdErr().toStdString();
        EXPECT_GT(pieces, 1);
        EXPECT_GE(whileReading, 1) << "every piece waited for the end of the reading";
        if (json) {
            QSet<qint64> ids;
            for (const QJsonValue &operation : jsonOutput().value(u"operations"_s).toArray())
                ids.insert(operation.toObject().value(u"id"_s).toInteger());
            EXPECT_EQ(ids.size(), 1001);
        } else {
            QList<QStringList> rows{LedgerReport::historyHeading()};
            const LedgerResult<QList<OperationRecord>> atOnce = Ledger(ledgerPath).history();
            ASSERT_TRUE(atOnce.ok());
            for (const OperationRecord &operation : atOnce.value())
                rows.append(LedgerReport::historyRow(operation));
            EXPECT_EQ(console.stdOut(), alignedColumns(rows));
        }
    }
}

// An operation cut short tells in the table, as in its JSON, whether its
// module had been marked as about to change.
TEST_F(CliLedgerTest, AnInterruptedOperationTellsWhetherItChangedItsModule)
{
    {
        Ledger ledger(ledgerPath);
        OperationStart start;
        start.kind = u"update"_s;
        start.macAddress = u"00:06:66:12:ab:01"_s;
        const LedgerResult<qint64> changing = ledger.beginOperation(start);
        ASSERT_TRUE(changing.ok());
        ASSERT_TRUE(ledger.markChanging(changing.value()).ok());
        start.macAddress = u"00:06:66:12:ab:02"_s;
        ASSERT_TRUE(ledger.beginOperation(start).ok());
    } // its run lock goes with the ledger: both are interrupted

    console.clear();
    ASSERT_EQ(run({u"history"_s}), ExitStatus::AllWell) << console.stdErr().toStdString();
    const QStringList lines = console.stdOut().split(u'\n', Qt::SkipEmptyParts);
    const auto lineOf = [&lines](const QString &mac) {
        for (const QString &line : lines) {
            if (line.contains(mac))
                return line;
        }
        return QString();
    };
    EXPECT_TRUE(lineOf(u"00:06:66:12:ab:01"_s).contains(u"  interrupted (changed)  "_s)) << console.stdOut().toStdString();
    EXPECT_TRUE(lineOf(u"00:06:66:12:ab:02"_s).contains(u"  interrupted (not changed)  "_s)) << console.stdOut().toStdString();

    console.clear();
    ASSERT_EQ(run({u"history"_s, u"--json"_s}), ExitStatus::AllWell);
    for (const QJsonValue &value : jsonOutput().value(u"operations"_s).toArray()) {
        const QJsonObject operation = value.toObject();
        EXPECT_EQ(operation.value(u"state"_s).toString(), u"interrupted"_s);
        EXPECT_EQ(operation.value(u"changed"_s).toBool(), operation.value(u"macAddress"_s).toString().endsWith(u"01"_s));
    }
}

// --ledger FILE --ledger-read-only on a ledger that does not exist: empty
// lists, status 0, nothing made.
TEST_F(CliLedgerTest, ReadOnlyFindsNothingInAMissingLedgerAndMakesNothing)
{
    const QString missing = ledgerDirectory.filePath(u"state/ledger.sqlite"_s);
    for (const QString &command : {u"history"_s, u"devices"_s}) {
        console.clear();
        EXPECT_EQ(run({command, u"--json"_s, u"--ledger"_s, missing, u"--ledger-read-only"_s}), ExitStatus::AllWell)
            << console.stdErr().toStdString();
        EXPECT_TRUE(jsonOutput().value(command == u"history" ? u"operations"_s : u"devices"_s).toArray().isEmpty());
    }
    EXPECT_TRUE(QDir(ledgerDirectory.path()).isEmpty());
}

TEST_F(CliLedgerTest, ReadOnlyAndRetentionGoOnlyWithTheCommandsTheyFit)
{
    const QStringList wrong[] = {
        {u"forget"_s, u"00:06:66:12:ab:01"_s, u"--ledger-read-only"_s},
        {u"scan"_s, u"--no-ledger"_s, u"--ledger-read-only"_s},
        {u"history"_s, u"--retention-days"_s, u"30"_s},
        {u"scan"_s, u"--ledger-read-only"_s, u"--retention-days"_s, u"30"_s},
        {u"forget"_s, u"00:06:66:12:ab:01"_s, u"--retention-days"_s, u"-1"_s},
        {u"forget"_s, u"00:06:66:12:ab:01"_s, u"--retention-days"_s, u"many"_s},
    };
    for (const QStringList &arguments : wrong) {
        console.clear();
        EXPECT_EQ(run(arguments + QStringList{u"--json"_s}), ExitStatus::UsageOrSettings) << arguments.join(u' ').toStdString();
        EXPECT_EQ(jsonOutput().value(u"error"_s).toObject().value(u"code"_s).toString(), u"usage"_s);
    }
}

// history and devices on a file that holds no ledger (a mistyped --ledger)
// report it with the ledger error and leave it exactly as it was.
TEST_F(CliLedgerTest, ReadsLeaveAFileWithoutALedgerAsItWas)
{
    const std::pair<const char *, QByteArray> files[] = {
        {"empty", QByteArray()},
        {"text", QByteArray("notes of the site visit, not a ledger\n").repeated(200)},
    };
    for (const auto &[name, content] : files) {
        {
            QFile file(ledgerPath);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        const std::map<QString, QByteArray> before = filesInLedgerFolder();
        for (const QStringList &arguments : {QStringList{u"history"_s}, QStringList{u"devices"_s},
                                             QStringList{u"history"_s, u"--ledger-read-only"_s}}) {
            console.clear();
            EXPECT_EQ(run(arguments + QStringList{u"--json"_s}), ExitStatus::UsageOrSettings)
                << name << ' ' << arguments.join(u' ').toStdString();
            const QJsonObject error = jsonOutput().value(u"error"_s).toObject();
            EXPECT_EQ(error.value(u"code"_s).toString(), u"ledger"_s) << name;
            EXPECT_TRUE(error.value(u"message"_s).toString().contains(ledgerPath)) << name;
        }
        EXPECT_EQ(filesInLedgerFolder(), before) << name;
    }
}

// A ledger that others may write is read, with one warning that names it.
TEST_F(CliLedgerTest, AnUnsafeLedgerIsReadWithOneWarning)
{
    recordUpdatesAt({at(u"2026-12-01T00:00:00.000Z"_s)});
    ASSERT_EQ(::chmod(QFile::encodeName(ledgerPath).constData(), 0666), 0);
    EXPECT_EQ(listed({u"history"_s}), 1);
    const QStringList warnings = console.stdErr().split(u'\n').filter(u"warning"_s);
    ASSERT_EQ(warnings.size(), 1) << console.stdErr().toStdString();
    EXPECT_TRUE(warnings.at(0).contains(ledgerPath + u" can be written by group or others"_s)) << warnings.at(0).toStdString();
}

// forget writes the ledger: it removes what is older than the retention
// (--retention-days, else the settings' LedgerRetentionDays), and refuses a
// setting that is no number of days.
TEST_F(CliLedgerTest, ForgetTakesTheRetentionOfTheCommandLineOrTheSettings)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    recordUpdatesAt({now.addDays(-40)}, u"00:06:66:12:ab:02"_s);
    recordUpdatesAt({now.addDays(-40), now.addDays(-50)}, u"00:06:66:12:ab:03"_s);
    {
        // A day has passed since the seeding writer's chores.
        QSqlDatabase raw = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"raw"_s);
        raw.setDatabaseName(ledgerPath);
        ASSERT_TRUE(raw.open());
        ASSERT_TRUE(QSqlQuery(raw).exec(u"DELETE FROM ledger_state"_s));
        raw.close();
    }
    QSqlDatabase::removeDatabase(u"raw"_s);

    settings.ledgerRetentionDays = u"a month"_s;
    settings.ledgerRetentionDaysSetAt = u"/etc/xdg/Ondrel/tamsel-firmup.conf:7"_s;
    console.clear();
    EXPECT_EQ(run({u"forget"_s, u"00:06:66:12:ab:09"_s, u"--json"_s}), ExitStatus::UsageOrSettings);
    EXPECT_EQ(jsonOutput().value(u"error"_s).toObject().value(u"code"_s).toString(), u"settings"_s);
    EXPECT_TRUE(console.stdErr().contains(u"tamsel-firmup.conf:7: LedgerRetentionDays"_s)) << console.stdErr().toStdString();

    settings.ledgerRetentionDays = u"45"_s;
    console.clear();
    EXPECT_EQ(run({u"forget"_s, u"00:06:66:12:ab:09"_s}), ExitStatus::SomeFailed) << console.stdErr().toStdString();
    EXPECT_EQ(listed({u"history"_s}), 2) << "the older update of ab:03 went; each module's latest stays";
}

// What each command may do with its ledger: only what changes modules, and
// forget, sets a damaged file aside; the retention comes from the command
// line, else the settings, else the default.
TEST(LedgerOptionsOfARun, FollowTheCommandAndTheSettings)
{
    const struct {
        QStringList arguments;
        QString setting; // LedgerRetentionDays
        bool readOnly;
        bool maySetAside;
        int retentionDays;
    } cases[] = {
        {{u"update"_s, u"10.0.0.1"_s}, {}, false, true, 365},
        {{u"update"_s, u"10.0.0.1"_s, u"--dry-run"_s}, {}, false, false, 365},
        {{u"update"_s, u"--all"_s, u"--dry-run"_s, u"--ledger-read-only"_s}, {}, true, false, 365},
        {{u"led"_s, u"10.0.0.1"_s}, {}, false, true, 365},
        {{u"scan"_s}, u"90"_s, false, false, 90},
        {{u"query"_s, u"10.0.0.1"_s, u"--retention-days"_s, u"30"_s}, u"90"_s, false, false, 30},
        {{u"forget"_s, u"00:06:66:12:ab:01"_s, u"--retention-days"_s, u"0"_s}, {}, false, true, 0},
        {{u"history"_s, u"--ledger-read-only"_s}, {}, true, false, 365},
    };
    for (const auto &run : cases) {
        const std::string named = run.arguments.join(u' ').toStdString();
        const ParsedCommandLine parsed = parseCommandLine(QStringList{u"tamsel-firmup-cli"_s} + run.arguments);
        ASSERT_TRUE(parsed.request.has_value()) << named << ": " << parsed.error.toStdString();
        FirmwareSettings settings;
        settings.ledgerRetentionDays = run.setting;
        const RunLedgerOptions options = ledgerOptionsFor(*parsed.request, settings);
        EXPECT_TRUE(options.problem.isEmpty()) << named;
        EXPECT_EQ(options.options.readOnly, run.readOnly) << named;
        EXPECT_EQ(options.options.maySetAside, run.maySetAside) << named;
        EXPECT_EQ(options.options.retention.count(), run.retentionDays) << named;
    }
    // A real update changes no module off the record: read only, it would.
    const ParsedCommandLine realUpdate =
        parseCommandLine({u"tamsel-firmup-cli"_s, u"update"_s, u"10.0.0.1"_s, u"--ledger-read-only"_s});
    EXPECT_FALSE(realUpdate.request.has_value());
    EXPECT_TRUE(realUpdate.error.contains(u"only as a dry run"_s)) << realUpdate.error.toStdString();
}

} // namespace
