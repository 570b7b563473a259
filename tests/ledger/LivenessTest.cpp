// SPDX-License-Identifier: MIT
// Whether an operation without an end still runs, as any process reading the
// ledger sees it; reading marks nothing.
#include "ChildProcess.h"
#include "LedgerFixture.h"

#include "ledger/ProcessLiveness.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <chrono>
#include <thread>

namespace {

OperationState stateOf(Ledger &ledger, qint64 id)
{
    for (const OperationRecord &record : valueOf(ledger.history()))
        if (record.id == id)
            return record.state;
    ADD_FAILURE() << "operation " << id << " is not on record";
    return OperationState::Ended;
}

using Liveness = LedgerTest;

TEST_F(Liveness, AnOperationOfAnotherProcessRunsUntilThatProcessIsKilled)
{
    ChildProcess child(ledgerChildProgram, {QStringLiteral("hold"), path(), QStringLiteral("02:00:00:00:00:01")});
    const QByteArray line = child.readLine();
    ASSERT_TRUE(line.startsWith("begun ")) << line.toStdString();
    const qint64 id = line.mid(6).toLongLong();

    Ledger ledger(path());
    EXPECT_EQ(stateOf(ledger, id), OperationState::Running);
    child.kill();
    EXPECT_EQ(stateOf(ledger, id), OperationState::Interrupted);

    // Nothing was written by reading: the row still has no end.
    RawDatabase raw(path());
    EXPECT_TRUE(raw.value(QStringLiteral("SELECT ended FROM operations WHERE id = %1").arg(id)).isNull());
}

// This process's own operation runs, whichever ledger object reads it; an
// ended one is ended.
TEST_F(Liveness, AnOperationOfThisProcessRunsUntilItEnds)
{
    Ledger writer(path());
    const qint64 id = valueOf(writer.beginOperation(operationStart(QStringLiteral("update"), {}, {}, {})));
    Ledger reader(path());
    EXPECT_EQ(stateOf(reader, id), OperationState::Running);
    ASSERT_LEDGER_OK(writer.completeOperation(id, OperationEnd{}));
    EXPECT_EQ(stateOf(reader, id), OperationState::Ended);
}

// A program that runs in a PID namespace of its own (a container, with its
// own /proc) records a process identity that means nothing here: process 1
// with its own start time, which this machine's process 1 does not have. Its
// run lock tells that it runs, and that it is gone once it was killed.
TEST_F(Liveness, AProgramInAnotherPidNamespaceRunsUntilItIsKilled)
{
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    if (unshare.isEmpty())
        GTEST_SKIP() << "util-linux's unshare is missing";
    const QStringList ownNamespace{QStringLiteral("--pid"), QStringLiteral("--fork"), QStringLiteral("--mount-proc")};
    ChildProcess probe(unshare, ownNamespace + QStringList{QStringLiteral("true")});
    if (probe.waitForExit() != 0)
        GTEST_SKIP() << "this machine gives no PID namespace with its own /proc: " << probe.errorOutput().toStdString();

    // --kill-child: the namespace's first process goes with unshare.
    ChildProcess child(unshare, ownNamespace + QStringList{QStringLiteral("--kill-child"), ledgerChildProgram,
                                                           QStringLiteral("hold"), path(), QStringLiteral("02:00:00:00:00:01")});
    const QByteArray line = child.readLine();
    ASSERT_TRUE(line.startsWith("begun ")) << line.toStdString() << child.errorOutput().toStdString();
    const qint64 id = line.mid(6).toLongLong();
    ProcessLiveness::Identity recorded;
    {
        RawDatabase raw(path());
        const auto column = [&raw, id](const char *name) {
            return raw.value(QStringLiteral("SELECT %1 FROM operations WHERE id = %2").arg(QLatin1String(name)).arg(id));
        };
        recorded = {column("pid").toLongLong(), column("boot_id").toString(), column("process_start").toLongLong()};
    }
    ASSERT_EQ(recorded.pid, 1) << "the child runs as process 1 of its namespace";
    ASSERT_FALSE(ProcessLiveness::isRunning(recorded)) << "by its process alone it would read as gone";
    Ledger ledger(path(), LedgerOptions{true, false});
    EXPECT_EQ(stateOf(ledger, id), OperationState::Running);
    child.kill();
    // The kernel kills the namespace's process as unshare goes, a moment later.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (stateOf(ledger, id) == OperationState::Running && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(stateOf(ledger, id), OperationState::Interrupted);
}

// The run lock lives as long as the ledger object of the program: its
// operation runs while it lives, in this process too, and is interrupted once
// it is gone; the lock file goes with it.
TEST_F(Liveness, AnOperationRunsAsLongAsItsLedgerHoldsTheRunLock)
{
    Ledger reader(path(), LedgerOptions{true, false});
    qint64 id = 0;
    {
        Ledger writer(path());
        id = valueOf(writer.beginOperation(operationStart(QStringLiteral("update"), {}, {}, {})));
        EXPECT_EQ(stateOf(reader, id), OperationState::Running);
        EXPECT_EQ(QDir(path() + QStringLiteral(".runs")).entryList(QDir::Files).size(), 1);
    }
    EXPECT_EQ(stateOf(reader, id), OperationState::Interrupted);
    EXPECT_TRUE(QDir(path() + QStringLiteral(".runs")).entryList(QDir::Files).isEmpty());
}

// A killed program leaves its lock file behind; a later writer's chores
// remove it, and the operation stays interrupted.
TEST_F(Liveness, AKilledProgramsLockFileIsRemovedLater)
{
    ChildProcess child(ledgerChildProgram, {QStringLiteral("hold"), path(), QStringLiteral("02:00:00:00:00:01")});
    const QByteArray line = child.readLine();
    ASSERT_TRUE(line.startsWith("begun ")) << line.toStdString();
    const qint64 id = line.mid(6).toLongLong();
    child.kill();
    ASSERT_EQ(QDir(path() + QStringLiteral(".runs")).entryList(QDir::Files).size(), 1);
    {
        RawDatabase raw(path());
        raw.exec(QStringLiteral("DELETE FROM ledger_state")); // the chores are due
    }
    Ledger writer(path());
    ASSERT_LEDGER_OK(writer.openForWriting());
    const QStringList left = QDir(path() + QStringLiteral(".runs")).entryList(QDir::Files);
    ASSERT_EQ(left.size(), 1) << "the writer's own";
    EXPECT_EQ(stateOf(writer, id), OperationState::Interrupted);
}

struct ProcessCase {
    std::string name;
    QString change; // an SQL assignment to the row of a running operation of this process
};

class BeganByAnotherProcess : public LedgerTest, public testing::WithParamInterface<ProcessCase> {
};

// A row from before run locks is judged by its process, and a process id
// alone does not tell: an id of another boot, or an id now held by a process
// started at another time, is another process.
TEST_P(BeganByAnotherProcess, IsInterruptedWhenThatProcessIsGone)
{
    Ledger ledger(path());
    const qint64 id = valueOf(ledger.beginOperation(operationStart(QStringLiteral("update"), {}, {}, {})));
    {
        RawDatabase raw(path());
        raw.exec(QStringLiteral("UPDATE operations SET run_lock = NULL WHERE id = %1").arg(id));
        ASSERT_EQ(stateOf(ledger, id), OperationState::Running) << "this process runs";
        raw.exec(QStringLiteral("UPDATE operations SET %1 WHERE id = %2").arg(GetParam().change).arg(id));
    }
    EXPECT_EQ(stateOf(ledger, id), OperationState::Interrupted);
}

INSTANTIATE_TEST_SUITE_P(
    Identities, BeganByAnotherProcess,
    testing::Values(ProcessCase{"another_boot", QStringLiteral("boot_id = '00000000-0000-0000-0000-000000000000'")},
                    ProcessCase{"pid_reused", QStringLiteral("process_start = process_start + 1")},
                    // Above any pid_max Linux allows.
                    ProcessCase{"no_such_pid", QStringLiteral("pid = 2147483647")}),
    caseName<ProcessCase>);

} // namespace
