// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>

#include <utility>
#include <variant>

// Why a ledger call did not do its work.
enum class LedgerErrorKind {
    Unavailable,      // the file could not be made, opened or brought to this program's format
    Busy,             // another program held the ledger locked longer than LedgerTiming::busyWait
    Failed,           // a statement failed: disk full, read-only file, damage that could not be set aside
    UnknownOperation, // completeOperation or recordVerification named an id that is not on record
    ReadOnly,         // a write on a ledger opened read-only (LedgerOptions::readOnly)
};

struct LedgerError {
    LedgerErrorKind kind = LedgerErrorKind::Failed;
    QString message;    // one line for the user, naming the ledger's file
    int sqliteCode = 0; // SQLite's primary result code when SQLite gave one, else 0
};

// What a ledger met on its way and went on from: a damaged file moved aside
// (the calls then use a new ledger), or a warning (an unsafe path read, the
// daily upkeep failed) that changes nothing of what the calls do.
struct LedgerNotice {
    enum class Kind { MovedAside, Warning };
    Kind kind = Kind::Warning;
    QString message; // one line for the user, naming the ledger's file
};

// A ledger call's value, or the error that stands in its place.
template <typename T> class LedgerResult {
public:
    LedgerResult(T value) : outcome(std::in_place_index<0>, std::move(value)) {}
    LedgerResult(LedgerError error) : outcome(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return outcome.index() == 0; }
    // Only when ok().
    const T &value() const { return std::get<0>(outcome); }
    // Only when !ok().
    const LedgerError &error() const { return std::get<1>(outcome); }

private:
    std::variant<T, LedgerError> outcome;
};

// The result of a call that gives nothing back but success.
using LedgerStatus = LedgerResult<std::monostate>;

inline LedgerStatus ledgerDone()
{
    return LedgerStatus(std::monostate{});
}
