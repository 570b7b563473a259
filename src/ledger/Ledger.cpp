// SPDX-License-Identifier: MIT
#include "ledger/Ledger.h"

#include "channel/OutcomeWords.h"
#include "ledger/DeviceTable.h"
#include "ledger/LedgerConnection.h"
#include "ledger/LedgerFile.h"
#include "ledger/LedgerSql.h"
#include "ledger/LedgerWriterThread.h"
#include "ledger/OperationTable.h"
#include "ledger/ProcessLiveness.h"

#include <QCoreApplication>
#include <QSysInfo>

#include <pwd.h>
#include <unistd.h>

namespace {

using Access = LedgerConnection::Access;

// Turns each ledger call into a job for the one thread that uses the database connection. A call
// takes its deadline, hands the job over and waits; the connection runs it with the access it asks
// for, and the job builds DeviceTable or OperationTable on the database it is given. Work on
// several records or both tables shares one job, so that it is one transaction. Only post() does
// not wait for its job.
QString loginName()
{
    // The entry lies in storage that a later getpwuid() may overwrite, so the name is copied at
    // once. A user without an entry is recorded by number.
    if (const passwd *entry = ::getpwuid(::geteuid()); entry && entry->pw_name)
        return QString::fromLocal8Bit(entry->pw_name);
    return QString::number(::geteuid());
}

// Works on its own copy and fills only what is empty, so values given by the caller stay.
OperationStart withProcessDefaults(OperationStart start)
{
    if (start.programName.isEmpty())
        start.programName = QCoreApplication::applicationName();
    if (start.programVersion.isEmpty())
        start.programVersion = QCoreApplication::applicationVersion();
    if (start.user.isEmpty())
        start.user = loginName();
    if (start.host.isEmpty())
        start.host = QSysInfo::machineHostName();
    return start;
}

// The verification, and for a confirmed update the version its module now
// runs, in the device's row too.
LedgerStatus recordVerificationIn(const QSqlDatabase &db, const VerificationRecord &verified)
{
    if (LedgerStatus recorded = OperationTable(db).recordVerification(verified); !recorded.ok())
        return recorded;
    // Any other verification, or one without a version, says nothing new about what the module
    // runs: the device's row is left alone.
    if (verified.verification != OutcomeWords::of(Verification::Confirmed) || verified.versionAfter.isEmpty())
        return ledgerDone();
    return DeviceTable(db).takeVersionOf(verified.id, verified.versionAfter);
}

} // namespace

Ledger::Ledger(QString path, LedgerTiming waits, LedgerOptions options)
    : filePath(std::move(path)),
      connection(std::make_unique<LedgerConnection>(filePath, waits, options)),
      writer(std::make_unique<LedgerWriterThread>())
{
}

Ledger::Ledger(QString path, LedgerOptions options) : Ledger(std::move(path), LedgerTiming{}, options) {}

Ledger::~Ledger()
{
    // A Qt database connection may be used only in the thread that created it, so it is closed
    // there, after the jobs handed over before.
    writer->run([this] { connection->close(); });
    // Ends the thread while the connection object still exists, since jobs refer to it.
    writer.reset();
}

QString Ledger::defaultPath()
{
    return LedgerFile::defaultPath();
}

QString Ledger::path() const
{
    return filePath;
}

namespace {

// One call's job on the writer thread, with its deadline counted from the call.
template <typename Job>
LedgerStatus runOn(LedgerWriterThread &writer, LedgerConnection &connection,
                   Access access, Job job)
{
    // Taken on the caller's thread, before the job queues: with a wait of 5 s, a job held up for 2
    // s behind others has 3 s left for a lock.
    const LedgerConnection::Deadline deadline = connection.deadlineFromNow();
    // Capturing by reference works because run() returns only after the job has; a job given to
    // post() cannot do this.
    return writer.run([&] { return connection.run(access, deadline, job); });
}

// Keeps the value of a table call that gives one, for the job to return only its status.
template <typename T> LedgerStatus keep(const LedgerResult<T> &result, T &value)
{
    // On failure `value` keeps what it had, and the error becomes the job's status.
    if (!result.ok())
        return result.error();
    value = result.value();
    return ledgerDone();
}

// A job whose table call gives a value: that value, or T's empty one when a
// read finds no file.
template <typename T, typename Job>
LedgerResult<T> valueOn(LedgerWriterThread &writer, LedgerConnection &connection,
                        Access access, Job job)
{
    // The braces matter for plain types: a bool starts as false and a qint64 as 0, instead of
    // undefined, when the job does not run.
    T value{};
    const LedgerStatus status =
        runOn(writer, connection, access, [&](const QSqlDatabase &db) { return keep(job(db), value); });
    if (!status.ok())
        return status.error();
    return value;
}

} // namespace

LedgerStatus Ledger::openForWriting()
{
    // The job does nothing itself; asking for write access is what opens the file.
    return runOn(*writer, *connection, Access::Write, [](const QSqlDatabase &) { return ledgerDone(); });
}

LedgerStatus Ledger::recordSighting(const DeviceSighting &sighting)
{
    return runOn(*writer, *connection, Access::Write,
                 [&](const QSqlDatabase &db) { return DeviceTable(db).recordSighting(sighting); });
}

LedgerStatus Ledger::recordSightings(const QList<DeviceSighting> &sightings, const LaterVerification &later)
{
    return runOn(*writer, *connection, Access::Write, [&](const QSqlDatabase &db) {
        DeviceTable devices(db);
        OperationTable operations(db);
        for (const DeviceSighting &sighting : sightings) {
            // The first failure ends the job, and with it the transaction: either all sightings
            // are recorded or none.
            if (LedgerStatus recorded = devices.recordSighting(sighting); !recorded.ok())
                return recorded;
            // An address that did not come from the module itself is no proof that the update on
            // record was this module's.
            if (!later || !sighting.macFromModule)
                continue;
            // Looked up anew for each sighting, so a module listed twice is shown with what its
            // first sighting had recorded.
            const LedgerResult<std::optional<UpdateOnRecord>> latest = operations.latestUpdate(sighting.macAddress);
            if (!latest.ok())
                return LedgerStatus(latest.error());
            if (!latest.value())
                continue;
            // `later` runs on the ledger's thread inside the write transaction: while it works,
            // other writers wait.
            if (const std::optional<VerificationRecord> verified = later(sighting, *latest.value())) {
                // Comes after the sighting, so for a confirmed update versionAfter replaces the
                // version the sighting has just put in the device's row.
                if (LedgerStatus recorded = recordVerificationIn(db, *verified); !recorded.ok())
                    return recorded;
            }
        }
        return ledgerDone();
    });
}

LedgerResult<qint64> Ledger::beginOperation(const OperationStart &start)
{
    const OperationStart filled = withProcessDefaults(start);
    return valueOn<qint64>(*writer, *connection, Access::Write, [&](const QSqlDatabase &db) {
        // The run lock's name is asked for inside the job because the lock is taken by the first
        // call that writes; before that there may be none.
        return OperationTable(db).begin(filled, ProcessLiveness::current(), connection->runLockName());
    });
}

LedgerStatus Ledger::markChanging(qint64 id)
{
    return runOn(*writer, *connection, Access::Write, [&](const QSqlDatabase &db) { return OperationTable(db).markChanging(id); });
}

LedgerStatus Ledger::recordEndedOperations(const QList<EndedOperation> &operations)
{
    // A copy, as the caller's list is const; the defaults are filled in before the job is handed
    // over, which keeps the transaction short.
    QList<EndedOperation> filled = operations;
    for (EndedOperation &operation : filled)
        operation.start = withProcessDefaults(operation.start);
    return runOn(*writer, *connection, Access::Write, [&](const QSqlDatabase &db) {
        OperationTable table(db);
        for (const EndedOperation &operation : std::as_const(filled)) {
            // Begun and completed within the same transaction, so no other process sees these
            // operations as running.
            const LedgerResult<qint64> id = table.begin(operation.start, ProcessLiveness::current(), connection->runLockName());
            if (!id.ok())
                return LedgerStatus(id.error());
            if (LedgerStatus ended = table.complete(id.value(), operation.end); !ended.ok())
                return ended;
        }
        return ledgerDone();
    });
}

LedgerStatus Ledger::completeOperation(qint64 id, const OperationEnd &end)
{
    return runOn(*writer, *connection, Access::Write,
                 [&](const QSqlDatabase &db) { return OperationTable(db).complete(id, end); });
}

LedgerStatus Ledger::recordVerification(const VerificationRecord &verified)
{
    return runOn(*writer, *connection, Access::Write,
                 [&](const QSqlDatabase &db) { return recordVerificationIn(db, verified); });
}

LedgerResult<QList<OperationRecord>> Ledger::history(const HistoryFilter &filter)
{
    QList<OperationRecord> records;
    // The records are appended on the ledger's thread while this one waits, so the list needs no
    // lock. Returning true asks for the next one; after an error the records read so far are
    // dropped.
    const LedgerStatus status = eachOperation(filter, [&records](const OperationRecord &record) {
        records.append(record);
        return true;
    });
    if (!status.ok())
        return status.error();
    return records;
}

LedgerStatus Ledger::eachOperation(const HistoryFilter &filter, const TakeOperation &take)
{
    // The folder of the run locks is passed only by the two calls that list operations; the other
    // uses of OperationTable do without it.
    const QString runs = connection->ledgerFile().runsFolder();
    return runOn(*writer, *connection, Access::Read,
                 [&](const QSqlDatabase &db) { return OperationTable(db, runs).history(filter, take); });
}

LedgerStatus Ledger::eachOperationTwice(const HistoryFilter &filter, const TakeOperation &measure, const TakeOperation &take)
{
    const QString runs = connection->ledgerFile().runsFolder();
    return runOn(*writer, *connection, Access::Read, [&](const QSqlDatabase &db) {
        // Both passes read within one transaction, which in SQLite keeps to one state of the file.
        // With two separate reads, a row written in between could be wider than the columns
        // measured.
        return inReadTransaction(db, [&] {
            OperationTable table(db, runs);
            // Only an error skips the second pass; `measure` returning false ends just the first.
            if (LedgerStatus measured = table.history(filter, measure); !measured.ok())
                return measured;
            return table.history(filter, take);
        });
    });
}

LedgerResult<QList<DeviceRecord>> Ledger::devices()
{
    return valueOn<QList<DeviceRecord>>(*writer, *connection, Access::Read,
                                        [](const QSqlDatabase &db) { return DeviceTable(db).all(); });
}

LedgerResult<std::optional<QString>> Ledger::lastMacAtAddress(const QString &ipAddress)
{
    return valueOn<std::optional<QString>>(*writer, *connection, Access::Read,
                                           [&](const QSqlDatabase &db) { return DeviceTable(db).lastMacAt(ipAddress); });
}

LedgerResult<std::optional<UpdateOnRecord>> Ledger::latestUpdate(const QString &macAddress)
{
    return valueOn<std::optional<UpdateOnRecord>>(*writer, *connection, Access::Read, [&](const QSqlDatabase &db) {
        return OperationTable(db).latestUpdate(macAddress);
    });
}

LedgerResult<bool> Ledger::forget(const QString &macAddress)
{
    // Both start as false, so the answer is "nothing on record" when the job succeeds without
    // finding a row.
    bool devicesGone = false;
    bool operationsGone = false;
    // Asks for WriteExisting, unlike the other writes here: forgetting a device is no reason to
    // make a ledger. Both deletions share the job, so a failure of the second does not leave the
    // first done.
    const LedgerStatus status = runOn(*writer, *connection, Access::WriteExisting, [&](const QSqlDatabase &db) {
        if (LedgerStatus device = keep(DeviceTable(db).remove(macAddress), devicesGone); !device.ok())
            return device;
        return keep(OperationTable(db).removeDevice(macAddress), operationsGone);
    });
    if (!status.ok())
        return status.error();
    // Either may exist without the other, such as operations of a device that was never recorded
    // as seen.
    return devicesGone || operationsGone;
}

void Ledger::post(std::function<void()> job)
{
    // The job runs after this call has returned, so whatever it refers to must live until then. No
    // status comes back: the job has to deal with failures itself.
    writer->post(std::move(job));
}

void Ledger::waitForPosted()
{
    // An empty job: it gets its turn only after those posted before, and run() waits for it.
    writer->run([] {});
}

QList<LedgerNotice> Ledger::takeNotices()
{
    // Fetched on the ledger's thread, where the jobs that give rise to notices run. It bypasses
    // connection->run(), so it asks for no access and has no deadline.
    return writer->run([this] { return connection->takeNotices(); });
}
