// SPDX-License-Identifier: MIT
// Operations: what beginOperation, completeOperation and recordVerification
// keep, and what they refuse.
#include "LedgerFixture.h"

#include <QSysInfo>

#include <pwd.h>
#include <unistd.h>

namespace {

using OperationRecords = LedgerTest;

// The count is an EXPECT, so a wrong one fails the test but the helper still returns; value(0)
// then gives a default record for an empty list, where first() would assert. It reads the whole
// history, so it fits tests that leave exactly one operation on record.
OperationRecord onlyRecord(Ledger &ledger)
{
    const QList<OperationRecord> records = valueOf(ledger.history());
    EXPECT_EQ(records.size(), 1);
    return records.value(0);
}

// Each text given here differs from all the others, so two fields stored or read in each other's
// place fail a check.
TEST_F(OperationRecords, KeepEveryFieldFromStartToEnd)
{
    Ledger ledger(path());
    // The helper takes kind, MAC, IP and start time in that order. The program name and version
    // checked below are not set in this test; a bare OperationStart, as in the next test, gives
    // other ones.
    OperationStart start = operationStart(QStringLiteral("update"), QStringLiteral("02:00:00:00:00:01"),
                                          QStringLiteral("10.0.0.5"), referenceTime());
    start.user = QStringLiteral("admin");
    start.host = QStringLiteral("gateway-7");
    start.name = QStringLiteral("Hall");
    start.versionBefore = QStringLiteral("2.38.3");
    const LedgerResult<qint64> id = ledger.beginOperation(start);
    // ASSERT rather than EXPECT, because id.value() is used below and there is no id to go on with
    // when the call failed.
    ASSERT_LEDGER_OK(id);

    OperationEnd end;
    end.ended = referenceTime().addSecs(42);
    end.path = QStringLiteral("boot-image");
    end.result = QStringLiteral("updated");
    end.reasonCode = QStringLiteral("interrupted");
    end.changed = true;
    end.verification = QStringLiteral("confirmed");
    end.versionAfter = QStringLiteral("2.45.1");
    // Start and end lie 42 s apart, which would be 42000 ms. The check for 41234 therefore passes
    // only if the given duration is kept and not worked out from the two times.
    end.durationMs = 41234;
    ASSERT_LEDGER_OK(ledger.completeOperation(id.value(), end));

    const OperationRecord record = onlyRecord(ledger);
    EXPECT_EQ(record.id, id.value());
    EXPECT_EQ(record.kind, QStringLiteral("update"));
    EXPECT_EQ(record.started, referenceTime());
    EXPECT_EQ(record.ended, referenceTime().addSecs(42));
    EXPECT_EQ(record.durationMs, 41234);
    EXPECT_EQ(record.state, OperationState::Ended);
    EXPECT_EQ(record.programName, QStringLiteral("tamsel-firmup-cli"));
    EXPECT_EQ(record.programVersion, QStringLiteral("1.0.1.0"));
    EXPECT_EQ(record.user, QStringLiteral("admin"));
    EXPECT_EQ(record.host, QStringLiteral("gateway-7"));
    EXPECT_EQ(record.macAddress, QStringLiteral("02:00:00:00:00:01"));
    EXPECT_EQ(record.ipAddress, QStringLiteral("10.0.0.5"));
    EXPECT_EQ(record.name, QStringLiteral("Hall"));
    EXPECT_EQ(record.versionBefore, QStringLiteral("2.38.3"));
    EXPECT_EQ(record.path, QStringLiteral("boot-image"));
    EXPECT_EQ(record.result, QStringLiteral("updated"));
    EXPECT_EQ(record.reasonCode, QStringLiteral("interrupted"));
    EXPECT_TRUE(record.changed);
    EXPECT_EQ(record.verification, QStringLiteral("confirmed"));
    EXPECT_EQ(record.versionAfter, QStringLiteral("2.45.1"));
}

// What the caller leaves out: the program, user and host come from this
// process, the times are now, the duration runs from start to end, and
// unknown texts are null rather than empty.
TEST_F(OperationRecords, FillWhatTheCallerLeavesOut)
{
    Ledger ledger(path());
    OperationStart start;
    start.kind = QStringLiteral("led");
    start.macAddress = QStringLiteral("02:00:00:00:00:01");
    // Starting three seconds in the past gives the duration a lower bound of 3000 ms, though the
    // calls themselves take far less.
    start.started = QDateTime::currentDateTimeUtc().addSecs(-3);
    // This and the time taken after completeOperation bracket the end the ledger fills in. Both
    // bounds are inclusive, since QDateTime counts milliseconds and a quick call can finish within
    // the same one.
    const QDateTime before = QDateTime::currentDateTimeUtc();
    const qint64 id = valueOf(ledger.beginOperation(start));
    ASSERT_LEDGER_OK(ledger.completeOperation(id, OperationEnd{}));
    const QDateTime after = QDateTime::currentDateTimeUtc();

    const OperationRecord record = onlyRecord(ledger);
    EXPECT_EQ(record.programName, QStringLiteral("ledger-test"));
    EXPECT_EQ(record.programVersion, QStringLiteral("9.8.7"));
    // The expected name is looked up from the effective user id, not from an environment variable,
    // so it does not depend on how the test was started.
    EXPECT_EQ(record.user, QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name));
    EXPECT_EQ(record.host, QSysInfo::machineHostName());
    EXPECT_GE(record.ended, before);
    EXPECT_LE(record.ended, after);
    // The optional is dereferenced in the next two checks, so the test has to stop here if it is
    // empty.
    ASSERT_TRUE(record.durationMs.has_value());
    EXPECT_EQ(*record.durationMs, record.started.msecsTo(record.ended));
    EXPECT_GE(*record.durationMs, 3000);
    // isNull() is stricter than isEmpty(): a QString made from "" is empty but not null, and would
    // fail here.
    for (const QString &unknown : {record.ipAddress, record.name, record.versionBefore, record.path, record.result,
                                   record.reasonCode, record.verification, record.versionAfter})
        EXPECT_TRUE(unknown.isNull());
    EXPECT_FALSE(record.changed);

    // A connection of its own looks at the stored row. Reading through the ledger could not tell a
    // column that is NULL from an empty text turned into a null one on the way out.
    RawDatabase raw(path());
    EXPECT_EQ(raw.value(QStringLiteral("SELECT count(*) FROM operations WHERE ip IS NULL AND result IS NULL")).toInt(), 1);
}

// A verification that ends after the operation replaces the one it ended with.
TEST_F(OperationRecords, VerificationIsRecordedLater)
{
    Ledger ledger(path());
    // The empty arguments leave MAC, IP and start time out; an operation can be begun without
    // knowing its module's address.
    const qint64 id = valueOf(ledger.beginOperation(operationStart(QStringLiteral("update"), {}, {}, {})));
    OperationEnd end;
    end.result = QStringLiteral("updated");
    end.verification = QStringLiteral("not-checked");
    ASSERT_LEDGER_OK(ledger.completeOperation(id, end));
    ASSERT_LEDGER_OK(ledger.recordVerification(verification(id, QStringLiteral("confirmed"), QStringLiteral("2.45.1"))));

    const OperationRecord record = onlyRecord(ledger);
    // The later verification brings a verification text and a version; the result given at the end
    // has to survive it.
    EXPECT_EQ(record.result, QStringLiteral("updated"));
    EXPECT_EQ(record.verification, QStringLiteral("confirmed"));
    EXPECT_EQ(record.versionAfter, QStringLiteral("2.45.1"));
}

// A module may confirm its new firmware before its update has ended: an end
// that names no verification keeps the one recorded before it.
TEST_F(OperationRecords, VerificationRecordedBeforeTheEndStays)
{
    Ledger ledger(path());
    const qint64 id = valueOf(ledger.beginOperation(operationStart(QStringLiteral("update"), {}, {}, {})));
    // The operation is still running at this point, and recordVerification has to accept it all
    // the same.
    ASSERT_LEDGER_OK(ledger.recordVerification(verification(id, QStringLiteral("confirmed"), QStringLiteral("4.41"))));
    // Verification and versionAfter stay unset in this end. Completing must not write these nulls
    // over "confirmed" and "4.41"; in the test before, an end that does name a verification stores
    // its own.
    OperationEnd end;
    end.result = QStringLiteral("updated");
    ASSERT_LEDGER_OK(ledger.completeOperation(id, end));

    const OperationRecord record = onlyRecord(ledger);
    EXPECT_EQ(record.result, QStringLiteral("updated"));
    EXPECT_EQ(record.verification, QStringLiteral("confirmed"));
    EXPECT_EQ(record.versionAfter, QStringLiteral("4.41"));
}

TEST_F(OperationRecords, AnIdNotOnRecordIsRefusedAsAValue)
{
    Ledger ledger(path());
    const qint64 id = valueOf(ledger.beginOperation(operationStart(QStringLiteral("update"), {}, {}, {})));

    // The ledger has handed out a single id, so the one after it belongs to no operation.
    const LedgerStatus completed = ledger.completeOperation(id + 1, OperationEnd{});
    ASSERT_FALSE(completed.ok());
    EXPECT_EQ(completed.error().kind, LedgerErrorKind::UnknownOperation);
    EXPECT_TRUE(completed.error().message.contains(QString::number(id + 1)));
    const LedgerStatus verified = ledger.recordVerification(verification(id + 1, QStringLiteral("confirmed")));
    ASSERT_FALSE(verified.ok());
    EXPECT_EQ(verified.error().kind, LedgerErrorKind::UnknownOperation);

    // The refused calls left the real operation alone: it is still running, and the count in
    // onlyRecord shows that no row was made for the unknown id.
    EXPECT_EQ(onlyRecord(ledger).state, OperationState::Running);
}

// Ids are never given twice, even after the newest operations were forgotten:
// a run that still holds an id must not complete another device's operation.
TEST_F(OperationRecords, IdsAreNotReusedAfterForget)
{
    Ledger ledger(path());
    const QString mac = QStringLiteral("02:00:00:00:00:01");
    const qint64 first = valueOf(ledger.beginOperation(operationStart(QStringLiteral("update"), mac, {}, {})));
    // True means that something was removed. The operations table is empty now, which is the case
    // where an id could come back.
    ASSERT_TRUE(valueOf(ledger.forget(mac)));
    const qint64 second = valueOf(ledger.beginOperation(
        operationStart(QStringLiteral("update"), QStringLiteral("02:00:00:00:00:02"), {}, {})));
    // A plain SQLite rowid is one more than the largest in the table, so after the only row, say
    // 1, is deleted, the next insert would get 1 again. The second id must be larger even so.
    EXPECT_GT(second, first);
    // The second operation is on record by now. Had it been given the first one's id, this late
    // call would end it with the outcome of another module's run.
    const LedgerStatus stale = ledger.completeOperation(first, OperationEnd{});
    ASSERT_FALSE(stale.ok());
    EXPECT_EQ(stale.error().kind, LedgerErrorKind::UnknownOperation);
}

} // namespace

// The mark before the first changing command is what an operation cut short
// tells of its module; its end, when it comes, says what really happened.
TEST_F(OperationRecords, TheMarkBeforeAChangeStandsUntilTheEnd)
{
    Ledger ledger(path());
    const qint64 id = valueOf(ledger.beginOperation(operationStart(QStringLiteral("update"), {}, {}, {})));
    EXPECT_FALSE(onlyRecord(ledger).changed);
    ASSERT_LEDGER_OK(ledger.markChanging(id));
    EXPECT_TRUE(onlyRecord(ledger).changed);
    OperationEnd end;
    end.result = QStringLiteral("failed");
    ASSERT_LEDGER_OK(ledger.completeOperation(id, end));
    // The end above leaves changed at its default, false, and that replaces the mark. Completing
    // does not combine the two values, so a caller whose run did change the module has to say so
    // in the end.
    EXPECT_FALSE(onlyRecord(ledger).changed);
    EXPECT_EQ(ledger.markChanging(id + 1).error().kind, LedgerErrorKind::UnknownOperation);
}
