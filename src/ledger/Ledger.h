// SPDX-License-Identifier: MIT
#pragma once

#include "ledger/LedgerOptions.h"
#include "ledger/LedgerRecords.h"
#include "ledger/LedgerResult.h"
#include "ledger/LedgerTiming.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class LedgerConnection;
class LedgerWriterThread;

// The ledger: every device the programs see and every operation they run on
// one, in an SQLite file that all of them share (WAL mode). A fleet admin
// reads from it which module went from which version to which, when, and
// with what result.
//
// Every call is synchronous and safe from any thread: it is handed to the
// ledger's own thread, which holds the one database connection, and waits for
// it. Each write is one BEGIN IMMEDIATE transaction, committed and on disk
// when the call returns. A lock held by another process is waited for up to
// LedgerTiming::busyWait from the call; after that the call fails with
// LedgerErrorKind::Busy. The wait is paid once for a lock that outlasts it:
// the writes after one that failed so wait only LedgerTiming::lockedOutWait,
// until one goes through.
//
// Nothing throws: every failure comes back as a LedgerError whose message
// names the file, for the caller to show. Calls that only read write nothing:
// a file that holds no ledger (empty, damaged, another program's) is an error
// and stays as it is (an empty one has nothing on record when
// LedgerOptions::emptyIsNew), and one of an earlier format is read as it is.
// A write makes nothing beside a file that is not a ledger or empty, nor
// beside a damaged one that it may not set aside. When the
// options allow it, a file that SQLite finds damaged is checked (PRAGMA
// quick_check), moved aside as <path>.corrupt-<UTC time> with its -wal and
// -shm, and a new ledger started; the call then succeeds on the new one and
// takeNotices() says what happened.
//
// Constructing a Ledger touches no file. The first call that writes makes the
// folder (0700) and the file (0600), refuses a path that another user could
// tamper with, takes this ledger's run lock (held until it is destroyed: its
// operations show as running while it lives, whatever process reads them),
// and removes operations older than the retention once a day; calls that
// only read find nothing on record while the file does not exist, and make
// none. A read-only ledger (LedgerOptions) never writes or makes anything.
class Ledger {
public:
    explicit Ledger(QString path = defaultPath(), LedgerTiming waits = {}, LedgerOptions options = {});
    Ledger(QString path, LedgerOptions options);
    // Waits for the calls under way, closes the file and ends the thread.
    ~Ledger();
    Ledger(const Ledger &) = delete;
    Ledger &operator=(const Ledger &) = delete;

    // $XDG_STATE_HOME/tamsel-firmup/ledger.sqlite, or
    // ~/.local/state/tamsel-firmup/ledger.sqlite when XDG_STATE_HOME is unset,
    // empty or not an absolute path.
    static QString defaultPath();
    // As given to the constructor.
    QString path() const;

    // Opens the file for writing as the first write would, without writing
    // a record: whether this ledger can be written at all. Fails with
    // ReadOnly on a read-only ledger.
    LedgerStatus openForWriting();

    // What a sighting tells about the module's latest update that ended
    // "updated": a verification to record for it, or none. The caller's rule:
    // the ledger only hands over the facts.
    using LaterVerification =
        std::function<std::optional<VerificationRecord>(const DeviceSighting &, const UpdateOnRecord &)>;

    // Records that a device was seen now (or at sighting.seen): inserts it or
    // updates its last values and last-seen time; its first-seen time stays.
    LedgerStatus recordSighting(const DeviceSighting &sighting);
    // The same for many devices, in one transaction. With `later`, each
    // sighting whose MAC address came from the module itself is shown its
    // latest update that ended "updated", and what `later` makes of it is
    // recorded in the same transaction.
    LedgerStatus recordSightings(const QList<DeviceSighting> &sightings, const LaterVerification &later = {});

    // Records the start of an operation and gives its id. The row is
    // committed when this returns: call it before the module receives any
    // changing command. Empty program, user and host fields are filled from
    // this process; the process's id, boot id and start time are kept to tell
    // later whether the operation still runs.
    LedgerResult<qint64> beginOperation(const OperationStart &start);
    // Marks operation `id` as about to change its module, before the first
    // changing command goes out: an operation cut short afterwards tells that
    // its module may have been changed. Committed when this returns.
    LedgerStatus markChanging(qint64 id);
    // Records operations that began and ended at once, in one transaction.
    LedgerStatus recordEndedOperations(const QList<EndedOperation> &operations);
    // Records the end of operation `id`. Fails with UnknownOperation when it
    // is not on record (for instance forgotten, or its file set aside). An
    // end without a verification keeps one recorded before it.
    LedgerStatus completeOperation(qint64 id, const OperationEnd &end);
    // Replaces the verification and the version after of an operation, with
    // when and by what it was decided, for a verification that ends after the
    // operation. A confirmed version becomes the device's version too.
    LedgerStatus recordVerification(const VerificationRecord &verified);

    // Operations matching the filter, newest start first. An operation not
    // ended is Running while the program that began it runs (it holds its
    // run lock; before there were run locks: its process runs), whichever
    // process asks, and Interrupted once it is gone; reading marks nothing.
    LedgerResult<QList<OperationRecord>> history(const HistoryFilter &filter = {});
    // The same, each operation handed to `take` as it is read, on the
    // ledger's thread, until `take` returns false: memory stays flat
    // whatever the ledger holds. Other calls wait until it is done, so
    // `take` must not call the ledger itself.
    using TakeOperation = std::function<bool(const OperationRecord &)>;
    LedgerStatus eachOperation(const HistoryFilter &filter, const TakeOperation &take);
    // The same twice over one state of the file, for a table that sizes its
    // columns before it writes a row: `measure` is handed the operations
    // first, then `take` each again as `measure` saw it, whatever is written
    // or ended meanwhile. Either stops its own pass by returning false.
    LedgerStatus eachOperationTwice(const HistoryFilter &filter, const TakeOperation &measure, const TakeOperation &take);
    // Every device on record, the last seen first, each with its latest
    // update that ended "updated".
    LedgerResult<QList<DeviceRecord>> devices();
    // The MAC address of the device last seen at this IP address, if any.
    LedgerResult<std::optional<QString>> lastMacAtAddress(const QString &ipAddress);
    // The module's latest update that ended "updated" (dry runs are not
    // updates), whatever its verification; none when it has no such update.
    LedgerResult<std::optional<UpdateOnRecord>> latestUpdate(const QString &macAddress);
    // Deletes the device and all its operations, for a module that was
    // replaced. Gives whether anything of it was on record.
    LedgerResult<bool> forget(const QString &macAddress);

    // Runs job on the ledger's own thread after the calls handed over before
    // it, without waiting: for a caller that must never wait for the disk
    // (the GUI thread). The calls that job makes on this ledger run at once.
    void post(std::function<void()> job);
    // Returns once every job posted before has run.
    void waitForPosted();

    // One line for each damaged file set aside since the last call, to be
    // shown once, e.g. "the ledger /x/ledger.sqlite was damaged; kept as
    // /x/ledger.sqlite.corrupt-20261217T101500Z and a new one started", one
    // when a path that a writer would refuse was read, and one when the
    // day's upkeep (old operations removed, free pages given back) failed
    // for another reason than a lock (a full disk).
    QList<LedgerNotice> takeNotices();

private:
    QString filePath;
    std::unique_ptr<LedgerConnection> connection;
    std::unique_ptr<LedgerWriterThread> writer; // ends before the connection goes
};
