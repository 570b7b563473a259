// SPDX-License-Identifier: MIT
// One ledger shared by many threads and by other processes: no record lost,
// no "database is locked" while another writer holds the lock for a while.
#include "ChildProcess.h"
#include "LedgerFixture.h"

#include <QSet>

#include <atomic>
#include <optional>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// python3's sqlite3 module holds the write lock with a row of its own, says
// "locked", and commits after `holdSeconds`, or when its input ends if that is 0.
QStringList lockHolder(const QString &path, int holdSeconds)
{
    const QString program = QStringLiteral(
        "import sqlite3, sys, time\n"
        "c = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
        "c.execute('BEGIN IMMEDIATE')\n"
        "c.execute(\"INSERT INTO devices (mac, first_seen, last_seen) VALUES ('02:00:00:00:00:99',"
        " '2026-12-17T10:00:00.000Z', '2026-12-17T10:00:00.000Z')\")\n"
        "print('locked', flush=True)\n"
        "time.sleep(int(sys.argv[2])) if int(sys.argv[2]) else sys.stdin.read()\n"
        "c.execute('COMMIT')\n");
    return {QStringLiteral("-c"), program, path, QString::number(holdSeconds)};
}

bool hasDevice(Ledger &ledger, const QString &mac)
{
    const QList<DeviceRecord> devices = valueOf(ledger.devices());
    return std::any_of(devices.cbegin(), devices.cend(), [&](const DeviceRecord &d) { return d.macAddress == mac; });
}

using SharedLedger = LedgerTest;

// Another process holds the write lock for 2 s while two calls write, one of
// them reading before it writes: both wait for the lock and succeed. When they
// return, the other process's row is committed, so they did wait.
TEST_F(SharedLedger, WritesWaitForAnotherProcesssLock)
{
    Ledger ledger(path());
    const qint64 id = valueOf(ledger.beginOperation(operationStart(QStringLiteral("update"), {}, {}, {})));
    ChildProcess holder(python3Program, lockHolder(path(), 2));
    ASSERT_EQ(holder.readLine(), "locked");

    OperationEnd end;
    end.result = QStringLiteral("updated");
    std::thread other([&] { EXPECT_LEDGER_OK(ledger.beginOperation(operationStart(QStringLiteral("led"), {}, {}, {}))); });
    EXPECT_LEDGER_OK(ledger.completeOperation(id, end));
    other.join();
    EXPECT_TRUE(hasDevice(ledger, QStringLiteral("02:00:00:00:00:99")));
    EXPECT_EQ(holder.waitForExit(), 0) << holder.errorOutput().toStdString();

    const QList<OperationRecord> records = valueOf(ledger.history());
    ASSERT_EQ(records.size(), 2);
    EXPECT_EQ(std::count_if(records.cbegin(), records.cend(),
                            [](const OperationRecord &r) { return r.result == QStringLiteral("updated"); }),
              1);
}

// A lock held past the busy timeout gives every waiting call an error value
// saying so; the ledger works again once the lock is gone.
TEST_F(SharedLedger, ALockHeldTooLongGivesAnErrorValue)
{
    Ledger ledger(path(), LedgerTiming{.busyWait = 300ms});
    ASSERT_LEDGER_OK(ledger.recordSighting({QStringLiteral("02:00:00:00:00:01"), {}, {}, {}, {}, {}}));
    ChildProcess holder(python3Program, lockHolder(path(), 0));
    ASSERT_EQ(holder.readLine(), "locked");

    std::vector<std::thread> workers;
    std::atomic<int> busy{0};
    for (int i = 0; i < 8; ++i) {
        workers.emplace_back([&] {
            const LedgerResult<qint64> begun = ledger.beginOperation(operationStart(QStringLiteral("update"), {}, {}, {}));
            if (!begun.ok() && begun.error().kind == LedgerErrorKind::Busy
                && begun.error().message.contains(QStringLiteral("locked by another program"))
                && begun.error().message.contains(path()))
                ++busy;
        });
    }
    for (std::thread &worker : workers)
        worker.join();
    EXPECT_EQ(busy, 8);
    // Reading does not wait for the writer.
    EXPECT_EQ(valueOf(ledger.devices()).size(), 1);

    holder.closeInput();
    EXPECT_EQ(holder.waitForExit(), 0) << holder.errorOutput().toStdString();
    ASSERT_LEDGER_OK(ledger.beginOperation(operationStart(QStringLiteral("update"), {}, {}, {})));
    EXPECT_EQ(valueOf(ledger.history()).size(), 1);
}

// A lock that outlasts the busy wait costs it once: the writes after the one
// that waited in vain fail at once, the first after the lock is gone goes
// through, and a lock after that is waited for in full again.
TEST_F(SharedLedger, ALockThatOutlastsTheWaitCostsItOnce)
{
    using Clock = std::chrono::steady_clock;
    Ledger ledger(path(), LedgerTiming{.busyWait = 800ms, .lockedOutWait = 20ms});
    ASSERT_LEDGER_OK(ledger.recordSighting({QStringLiteral("02:00:00:00:00:01"), {}, {}, {}, {}, {}}));
    struct Write {
        bool busy;
        Clock::duration took;
    };
    const auto write = [&ledger] {
        const Clock::time_point start = Clock::now();
        const LedgerResult<qint64> begun = ledger.beginOperation(operationStart(QStringLiteral("update"), {}, {}, {}));
        return Write{!begun.ok() && begun.error().kind == LedgerErrorKind::Busy, Clock::now() - start};
    };

    std::optional<RawDatabase> anotherProgram(std::in_place, path());
    anotherProgram->exec(QStringLiteral("BEGIN IMMEDIATE"));
    const Write first = write();
    EXPECT_TRUE(first.busy);
    EXPECT_GE(first.took, 800ms);
    for (int i = 0; i < 3; ++i) {
        const Write later = write();
        EXPECT_TRUE(later.busy) << i;
        EXPECT_LT(later.took, 400ms) << i;
    }
    anotherProgram.reset();

    EXPECT_FALSE(write().busy);
    anotherProgram.emplace(path());
    anotherProgram->exec(QStringLiteral("BEGIN IMMEDIATE"));
    const Write again = write();
    EXPECT_TRUE(again.busy);
    EXPECT_GE(again.took, 800ms);
    anotherProgram.reset();
    EXPECT_EQ(valueOf(ledger.history()).size(), 1);
}

// 64 threads at once, as the fleet program's jobs call it.
TEST_F(SharedLedger, SixtyFourThreadsLoseNoRecord)
{
    constexpr int threads = 64;
    constexpr int rounds = 5;
    Ledger ledger(path());
    std::vector<std::thread> workers;
    std::atomic<int> failures{0};
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            const QString mac = QStringLiteral("02:00:00:00:01:%1").arg(t, 2, 16, QLatin1Char('0'));
            for (int round = 0; round < rounds; ++round) {
                DeviceSighting seen;
                seen.macAddress = mac;
                const LedgerResult<qint64> id = ledger.beginOperation(operationStart(QStringLiteral("update"), mac, {}, {}));
                OperationEnd end;
                end.result = QStringLiteral("updated");
                if (!ledger.recordSighting(seen).ok() || !id.ok() || !ledger.completeOperation(id.value(), end).ok()
                    || !ledger.history({{mac}, {}, 1}).ok())
                    ++failures;
            }
        });
    }
    for (std::thread &worker : workers)
        worker.join();
    EXPECT_EQ(failures, 0);

    const QList<OperationRecord> records = valueOf(ledger.history());
    EXPECT_EQ(records.size(), threads * rounds);
    QSet<qint64> ids;
    for (const OperationRecord &record : records) {
        ids.insert(record.id);
        EXPECT_EQ(record.state, OperationState::Ended);
    }
    EXPECT_EQ(ids.size(), threads * rounds);
    EXPECT_EQ(valueOf(ledger.devices()).size(), threads);
}

// Two runs in other processes write while this process reads, forgets and
// records sightings, as a history reader, a forget and the dialog would; the
// runs start together on a ledger that does not exist yet.
TEST_F(SharedLedger, ProcessesSharingItLoseNoRecord)
{
    constexpr int perRun = 60;
    ChildProcess firstRun(ledgerChildProgram, {QStringLiteral("write"), path(), QStringLiteral("02:00:00:00:0a"),
                                               QString::number(perRun)});
    ChildProcess secondRun(ledgerChildProgram, {QStringLiteral("write"), path(), QStringLiteral("02:00:00:00:0b"),
                                                QString::number(perRun)});
    Ledger ledger(path());
    int calls = 0;
    for (int round = 0; round < 40; ++round) {
        const QString mac = QStringLiteral("02:00:00:00:0c:%1").arg(round, 2, 16, QLatin1Char('0'));
        EXPECT_LEDGER_OK(ledger.recordSighting({mac, {}, {}, {}, {}, {}}));
        EXPECT_LEDGER_OK(ledger.history({{}, {}, 10}));
        const LedgerResult<bool> forgotten = ledger.forget(mac);
        EXPECT_TRUE(forgotten.ok() && forgotten.value());
        calls += 3;
    }
    EXPECT_EQ(firstRun.readLine(), "done");
    EXPECT_EQ(secondRun.readLine(), "done");
    EXPECT_EQ(firstRun.waitForExit(), 0) << firstRun.errorOutput().toStdString();
    EXPECT_EQ(secondRun.waitForExit(), 0) << secondRun.errorOutput().toStdString();

    EXPECT_EQ(valueOf(ledger.history()).size(), 2 * perRun);
    EXPECT_EQ(valueOf(ledger.devices()).size(), 2 * perRun);
    EXPECT_EQ(calls, 120);
}

} // namespace
