// SPDX-License-Identifier: MIT
// Nothing changes a module off the record: a real update whose ledger cannot
// be used sends nothing, a ledger that stays locked halts the rollout after
// one wait, and the mark before the first change is what an operation cut
// short tells. Scans, queries and dry runs go on without the ledger.
#include "CliFixture.h"

#include "cli/ExitStatus.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <sys/stat.h>

#include <condition_variable>
#include <functional>

namespace {
const QByteArray storedImage = "ls\r\n 12  101  3   wifly-GSX-400.img\r\n<4.00> ";

bool changesTheModule(const QString &command)
{
    return command.startsWith(u"set "_s) || command.startsWith(u"boot image"_s) || command == u"ftp update"_s;
}

// Another program's connection that holds the ledger's write lock while it lives.
class WriteLock {
public:
    explicit WriteLock(const QString &path)
    {
        db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"another-program"_s);
        db.setDatabaseName(path);
        EXPECT_TRUE(db.open());
        EXPECT_TRUE(QSqlQuery(db).exec(u"BEGIN IMMEDIATE"_s));
    }
    ~WriteLock()
    {
        QSqlQuery(db).exec(u"ROLLBACK"_s);
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(u"another-program"_s);
    }

private:
    QSqlDatabase db;
};

// The same lock, taken on a thread of its own when asked (a connection
// belongs to the thread that made it) and released when this goes.
class LockOnDemand {
public:
    explicit LockOnDemand(QString path)
        : holder([this, path = std::move(path)] {
              std::unique_lock lock(guard);
              changed.wait(lock, [this] { return wanted || ending; });
              if (ending)
                  return;
              std::optional<WriteLock> anotherProgram;
              anotherProgram.emplace(path);
              held = true;
              changed.notify_all();
              changed.wait(lock, [this] { return ending; });
          })
    {
    }
    ~LockOnDemand()
    {
        {
            const std::lock_guard lock(guard);
            ending = true;
        }
        changed.notify_all();
        holder.join();
    }
    // Returns once the lock is held.
    void take()
    {
        std::unique_lock lock(guard);
        wanted = true;
        changed.notify_all();
        changed.wait(lock, [this] { return held; });
    }

private:
    std::mutex guard;
    std::condition_variable changed;
    bool wanted = false;
    bool held = false;
    bool ending = false;
    std::thread holder;
};

class CliOffTheRecordTest : public CliFixture {
protected:
    QStringList update(const QList<SimulatedDevice> &devices, const QStringList &more = {})
    {
        QStringList arguments{u"update"_s, u"--listen"_s, u"1"_s, u"--verify-wait"_s, u"0"_s, u"--json"_s};
        for (const SimulatedDevice &device : devices)
            arguments.append(device.ip);
        return arguments + more;
    }

    QJsonArray operations()
    {
        console.clear();
        EXPECT_EQ(run({u"history"_s, u"--json"_s}), ExitStatus::AllWell) << console.stdErr().toStdString();
        return jsonOutput().value(u"operations"_s).toArray();
    }

    SimulatedDevice booting(int host) const
    {
        SimulatedDevice device = cliModule(host);
        device.listing = storedImage;
        return device;
    }
};

// A ledger that cannot be opened at all keeps a real update from sending
// anything; a dry run, a scan and --no-ledger go on without it. A damaged
// ledger is set aside and the update goes on with a new one.
TEST_F(CliOffTheRecordTest, AnUnusableLedgerStopsOnlyARealUpdate)
{
    const SimulatedDevice module = booting(231);
    start({module}, 100);
    QFile blocker(ledgerDirectory.filePath(u"blocker"_s));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    const QString unusable = blocker.fileName() + u"/ledger.sqlite"_s;

    EXPECT_EQ(run(update({module}, {u"--ledger"_s, unusable})), ExitStatus::LedgerUnusable);
    const QJsonObject error = jsonOutput().value(u"error"_s).toObject();
    EXPECT_EQ(error.value(u"code"_s).toString(), u"ledger"_s);
    EXPECT_TRUE(error.value(u"message"_s).toString().contains(u"no module is changed off the record"_s));
    EXPECT_EQ(simulator.connections(module.ip), 0);

    const struct {
        const char *name;
        QStringList arguments;
        QString result;
    } goOn[] = {
        {"dry run", update({module}, {u"--ledger"_s, unusable, u"--dry-run"_s}), u"would-update"_s},
        {"scan", {u"scan"_s, u"--listen"_s, u"1"_s, u"--json"_s, u"--ledger"_s, unusable}, u"ok"_s},
        {"no ledger", update({module}, {u"--no-ledger"_s}), u"updated"_s},
    };
    for (const auto &row : goOn) {
        console.clear();
        EXPECT_EQ(run(row.arguments), ExitStatus::AllWell) << row.name << console.stdOut().toStdString();
        EXPECT_EQ(jsonDevice().value(u"result"_s).toString(), row.result) << row.name;
        if (row.arguments.contains(unusable)) {
            EXPECT_EQ(jsonOutput().value(u"ledger"_s).toObject().value(u"code"_s).toString(), u"unavailable"_s);
            EXPECT_TRUE(console.stdErr().contains(u"going on without it"_s)) << row.name;
        }
    }

    console.clear();
    QFile damaged(ledgerPath);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("this is no database, only text that stands where one should be\n");
    damaged.close();
    EXPECT_EQ(run(update({module})), ExitStatus::AllWell) << console.stdErr().toStdString();
    EXPECT_EQ(jsonDevice().value(u"result"_s).toString(), u"updated"_s);
    EXPECT_EQ(jsonOutput().value(u"ledger"_s).toObject().value(u"code"_s).toString(), u"moved-aside"_s);
    EXPECT_FALSE(QDir(ledgerDirectory.path()).entryList({u"ledger.sqlite.corrupt-*"_s}).isEmpty());
    EXPECT_EQ(operations().size(), 1);
}

// A damaged ledger that a program moves aside leaves it with a new one, and
// standard error says only that.
TEST_F(CliOffTheRecordTest, AMovedAsideLedgerIsSaidAsItIs)
{
    const SimulatedDevice module = booting(237);
    start({module}, 100);
    for (const QStringList &command : {update({module}), QStringList{u"led"_s, module.ip, u"--json"_s}}) {
        const std::string named = command.first().toStdString();
        QFile damaged(ledgerPath);
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
        damaged.write("this is no database, only text that stands where one should be\n");
        damaged.close();
        console.clear();
        EXPECT_EQ(run(command), ExitStatus::AllWell) << named << console.stdErr().toStdString();
        EXPECT_EQ(jsonOutput().value(u"ledger"_s).toObject().value(u"code"_s).toString(), u"moved-aside"_s) << named;
        const QStringList said = console.stdErr().split(u'\n').filter(u"ledger:"_s);
        ASSERT_EQ(said.size(), 1) << named << console.stdErr().toStdString();
        EXPECT_TRUE(said.at(0).endsWith(u"and a new one started"_s)) << said.at(0).toStdString();
        EXPECT_EQ(operations().size(), 1) << named << ": on the new ledger";
        for (const QString &aside : QDir(ledgerDirectory.path()).entryList({u"ledger.sqlite.corrupt-*"_s}))
            QFile::remove(ledgerDirectory.filePath(aside));
    }
}

// A scan, a query and a dry run read a file without tables (an empty one) as
// the new ledger they write, without a word; they go on without a file that
// holds no ledger and make nothing beside it.
TEST_F(CliOffTheRecordTest, FilesWithoutALedger)
{
    const SimulatedDevice module = booting(238);
    start({module}, 100);
    const auto foreign = [this] {
        {
            QSqlDatabase raw = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"foreign"_s);
            raw.setDatabaseName(ledgerPath);
            ASSERT_TRUE(raw.open());
            ASSERT_TRUE(QSqlQuery(raw).exec(u"CREATE TABLE photos (id INTEGER PRIMARY KEY)"_s));
            raw.close();
        }
        QSqlDatabase::removeDatabase(u"foreign"_s);
    };
    const auto written = [this](const QByteArray &content) {
        return [this, content] {
            QFile file(ledgerPath);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(content);
        };
    };
    // A ledger of this program that others may write: read with a warning,
    // refused for writing.
    const auto unsafe = [this] {
        ASSERT_EQ(run({u"scan"_s, u"--listen"_s, u"1"_s}), ExitStatus::AllWell) << console.stdErr().toStdString();
        ASSERT_EQ(::chmod(QFile::encodeName(ledgerPath).constData(), 0666), 0);
    };
    const auto folder = [this] {
        QStringList listed = QDir(ledgerDirectory.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        QFile file(ledgerPath);
        if (file.open(QIODevice::ReadOnly))
            listed.append(QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex()));
        return listed;
    };
    const struct {
        const char *name;
        std::function<void()> make;
        bool newLedger;
    } files[] = {
        {"zero-length", written({}), true},
        {"text", written("notes of the site visit, not a ledger\n"), false},
        {"another program's database", foreign, false},
        {"a ledger others may write", unsafe, false},
    };
    const QStringList commands[] = {
        {u"scan"_s, u"--listen"_s, u"1"_s, u"--json"_s},
        {u"query"_s, module.ip, u"--listen"_s, u"1"_s, u"--json"_s},
        update({module}, {u"--dry-run"_s}),
    };
    for (const auto &file : files) {
        for (const QStringList &command : commands) {
            const std::string named = std::string(file.name) + ", " + command.first().toStdString();
            QDir(ledgerDirectory.path()).removeRecursively();
            ASSERT_TRUE(QDir().mkpath(ledgerDirectory.path()));
            file.make();
            const QStringList before = folder();
            console.clear();
            EXPECT_EQ(run(command), ExitStatus::AllWell) << named << console.stdErr().toStdString();
            const QJsonValue problem = jsonOutput().value(u"ledger"_s);
            if (file.newLedger) {
                EXPECT_TRUE(problem.isNull()) << named << console.stdErr().toStdString();
                EXPECT_FALSE(console.stdErr().contains(u"ledger"_s)) << named << console.stdErr().toStdString();
                console.clear();
                EXPECT_EQ(run({u"devices"_s, u"--json"_s}), ExitStatus::AllWell) << named;
                EXPECT_EQ(jsonOutput().value(u"devices"_s).toArray().size(), 1) << named;
            } else {
                EXPECT_EQ(problem.toObject().value(u"code"_s).toString(), u"unavailable"_s) << named;
                EXPECT_TRUE(console.stdErr().contains(u"going on without it"_s)) << named;
                EXPECT_EQ(folder(), before) << named;
            }
        }
    }
}

// Another program holds the ledger locked: the first update that cannot go
// on record is not started, the rollout halts after one busy wait, not one
// for each record, and no module takes anything that changes it. A dry run
// never stops for the ledger: it pays the wait once too and goes on.
TEST_F(CliOffTheRecordTest, ALockedLedgerHaltsTheRolloutAfterOneWait)
{
    const QList<SimulatedDevice> modules{booting(232), booting(233), booting(234)};
    start(modules, 100);
    ASSERT_EQ(run({u"scan"_s, u"--listen"_s, u"1"_s}), ExitStatus::AllWell); // the ledger exists
    constexpr int wait = 2500;
    ledgerTiming.busyWait = std::chrono::milliseconds(wait);
    for (const bool dryRun : {false, true}) {
        SCOPED_TRACE(dryRun ? "dry run" : "update");
        console.clear();
        QElapsedTimer took;
        {
            const WriteLock anotherProgram(ledgerPath);
            took.start();
            EXPECT_EQ(run(update(modules, dryRun ? QStringList{u"--jobs"_s, u"1"_s, u"--dry-run"_s}
                                                 : QStringList{u"--jobs"_s, u"1"_s})),
                      dryRun ? ExitStatus::AllWell : ExitStatus::SomeFailed);
        }
        // One wait, and the listening, queries and dry updates around it: less than two.
        EXPECT_GE(took.elapsed(), wait);
        EXPECT_LT(took.elapsed(), 2 * wait) << took.elapsed();
        const QJsonObject rollout = jsonOutput().value(u"rollout"_s).toObject();
        if (dryRun) {
            for (const SimulatedDevice &module : modules)
                EXPECT_EQ(jsonDevice(module.ip).value(u"result"_s).toString(), u"would-update"_s) << module.ip.toStdString();
            EXPECT_TRUE(rollout.value(u"haltReason"_s).isNull());
            EXPECT_TRUE(console.stdErr().contains(u"going on without it"_s)) << console.stdErr().toStdString();
        } else {
            EXPECT_EQ(jsonDevice(modules[0].ip).value(u"result"_s).toString(), u"not-done"_s);
            EXPECT_EQ(jsonDevice(modules[0].ip).value(u"reasonCode"_s).toString(), u"not-recorded"_s);
            for (const SimulatedDevice &module : modules.mid(1))
                EXPECT_EQ(jsonDevice(module.ip).value(u"reasonCode"_s).toString(), u"rollout-halted"_s);
            EXPECT_EQ(rollout.value(u"haltReason"_s).toString(), u"ledger-locked"_s);
            EXPECT_TRUE(console.stdErr().contains(u"no module is changed off the record"_s)) << console.stdErr().toStdString();
        }
        for (const SimulatedDevice &module : modules) {
            const QStringList commands = simulator.commands(module.ip);
            EXPECT_TRUE(std::none_of(commands.cbegin(), commands.cend(), changesTheModule)) << module.ip.toStdString();
        }
    }
}

// The mark that the module is about to change goes on record before the
// first changing command: a ledger that cannot take it leaves the module as
// it is, and the record of a run that took its change says changed while it
// runs.
TEST_F(CliOffTheRecordTest, TheMarkBeforeTheFirstChange)
{
    const SimulatedDevice module = booting(235);
    start({module}, 100);
    ledgerTiming.busyWait = std::chrono::milliseconds(400);
    {
        LockOnDemand anotherProgram(ledgerPath);
        console.errHook = [&](const QString &text) {
            if (text.contains(u"stored images listed"_s))
                anotherProgram.take();
        };
        EXPECT_EQ(run(update({module})), ExitStatus::SomeFailed);
        console.errHook = {};
    }
    EXPECT_EQ(jsonDevice().value(u"result"_s).toString(), u"not-done"_s);
    EXPECT_EQ(jsonDevice().value(u"reasonCode"_s).toString(), u"not-recorded"_s);
    EXPECT_FALSE(jsonDevice().value(u"changed"_s).toBool());
    const QStringList commands = simulator.commands(module.ip);
    EXPECT_TRUE(commands.contains(u"ls"_s));
    EXPECT_TRUE(std::none_of(commands.cbegin(), commands.cend(), changesTheModule));
    // The lock outlasted the run: its end could not go on record either, and
    // its record says what is true, that the module was not changed.
    const QJsonArray recorded = operations();
    ASSERT_EQ(recorded.size(), 1);
    EXPECT_NE(recorded[0].toObject().value(u"state"_s).toString(), u"ended"_s);
    EXPECT_FALSE(recorded[0].toObject().value(u"changed"_s).toBool());
}

// Read only, the device commands write and make nothing, yet the rules on
// record still apply to a dry run.
TEST_F(CliOffTheRecordTest, ReadOnlyRunsWriteNothingAndKeepTheRules)
{
    SimulatedDevice stubborn = booting(236);
    stubborn.restartAfterUpdate = RestartAfterUpdate{0, 500, RestartAfterUpdate::Then::OldVersion};
    start({stubborn}, 100);
    for (const QStringList &command : {QStringList{u"scan"_s, u"--listen"_s, u"1"_s},
                                       QStringList{u"query"_s, stubborn.ip, u"--listen"_s, u"1"_s},
                                       QStringList{u"led"_s, stubborn.ip, u"--dry-run"_s}, update({stubborn}, {u"--dry-run"_s})}) {
        console.clear();
        EXPECT_EQ(run(command + QStringList{u"--ledger-read-only"_s}), ExitStatus::AllWell)
            << command.join(u' ').toStdString() << console.stdErr().toStdString();
        EXPECT_TRUE(QDir(ledgerDirectory.path()).isEmpty()) << command.join(u' ').toStdString();
    }

    console.clear();
    ASSERT_EQ(run(update({stubborn}, {u"--verify-wait"_s, u"3"_s})), ExitStatus::SomeFailed); // not taken
    const qsizetype recorded = operations().size();
    const QDateTime written = QFileInfo(ledgerPath).lastModified();
    console.clear();
    EXPECT_EQ(run(update({stubborn}, {u"--dry-run"_s, u"--ledger-read-only"_s})), ExitStatus::AllWell);
    EXPECT_EQ(jsonDevice().value(u"result"_s).toString(), u"held"_s);
    EXPECT_EQ(operations().size(), recorded);
    EXPECT_EQ(QFileInfo(ledgerPath).lastModified(), written);
}

} // namespace
