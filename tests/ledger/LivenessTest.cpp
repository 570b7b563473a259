// SPDX-License-Identifier: MIT
// Whether an operation without an end still runs, as any process reading the
// ledger sees it; reading marks nothing.
#include "ChildProcess.h"
#include "LedgerFixture.h"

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
