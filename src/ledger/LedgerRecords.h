// SPDX-License-Identifier: MIT
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What the ledger keeps. Texts are stored as given; an empty text is stored
// as unknown (null) and read back as a null QString. MAC addresses are kept in
// lower case, aa:bb:cc:dd:ee:ff. Times are UTC with milliseconds; a time left
// invalid in a call means "now". No record has a field for a password or any
// other secret.

// A device heard or queried at one moment.
struct DeviceSighting {
    QString macAddress; // required
    QString name;
    QString ipAddress;
    QString version;
    QString accessMode; // a code word such as "infrastructure"
    QDateTime seen;
    bool macFromModule = false; // the module itself named macAddress (its answer to "get mac")
};

// A module's latest update that ended "updated", as the rules on record read it.
struct UpdateOnRecord {
    qint64 id = 0;
    QDateTime ended;
    QString versionBefore;
    QString verification;
    QString versionAfter;
    QDateTime verifiedAt; // when the verification was decided; invalid when unknown
    QString verifiedBy;   // "watch", "sighting", or unknown
};

// A verification decided for an operation, by its watch or by a later sighting.
struct VerificationRecord {
    qint64 id = 0;
    QString verification;
    QString versionAfter;
    QString verifiedBy; // "watch" or "sighting"
    QDateTime verifiedAt; // invalid: now
};

// A device on record. Each field holds the last known value: a sighting that
// does not know a field leaves the earlier value in place.
struct DeviceRecord {
    QString macAddress;
    QString name;
    QString ipAddress;
    QString version;
    QString accessMode;
    QDateTime firstSeen;
    QDateTime lastSeen;
    // devices(): its latest update that ended "updated", as far as the rules
    // on record read it: its id, end and verification (the other fields empty).
    std::optional<UpdateOnRecord> latestUpdate;
};

// The start of an operation: known before the first changing command goes to
// the module.
struct OperationStart {
    QString kind; // "update", "dry-run" or "led"
    QDateTime started;
    QString programName;    // empty: QCoreApplication::applicationName()
    QString programVersion; // empty: QCoreApplication::applicationVersion()
    QString user;           // empty: the login name of this process's effective user
    QString host;           // empty: QSysInfo::machineHostName()
    QString macAddress;
    QString ipAddress;
    QString name;
    QString versionBefore;
};

// The end of an operation. The words are the caller's; the ledger stores them.
struct OperationEnd {
    QDateTime ended;
    QString path; // "boot-image", "download" or unknown
    QString result;
    QString reasonCode;
    bool changed = false; // the module took a changing command
    QString verification;
    QString versionAfter;
    std::optional<qint64> durationMs; // none: from the start to `ended`
    QString macAddress; // learnt on the operation's own connection; empty keeps the one of its start
};

// An operation decided without touching the module (a refusal, a module kept
// back on record): begun and ended at once.
struct EndedOperation {
    OperationStart start;
    OperationEnd end;
};

enum class OperationState {
    Ended,       // completeOperation was called
    Running,     // not ended, and the process that began it still runs
    Interrupted, // not ended, and the process that began it is gone
};

// An operation as history() reads it back.
struct OperationRecord {
    qint64 id = 0;
    QString kind;
    QDateTime started;
    QDateTime ended; // invalid until ended
    std::optional<qint64> durationMs;
    OperationState state = OperationState::Ended;
    QString programName;
    QString programVersion;
    QString user;
    QString host;
    QString macAddress;
    QString ipAddress;
    QString name;
    QString versionBefore;
    QString path;
    QString result;
    QString reasonCode;
    bool changed = false;
    QString verification;
    QString versionAfter;
    QDateTime verifiedAt; // invalid when unknown
    QString verifiedBy;   // "watch", "sighting", or unknown
};

// Which operations history() gives.
struct HistoryFilter {
    // MAC addresses (anything with a ':') match an operation's MAC address,
    // the others (IPv4 addresses) its IP address. Empty: every operation.
    QStringList targets;
    QDateTime since; // operations started at or after this; invalid: no bound
    int limit = 0;   // at most this many, newest first; 0: all
};
