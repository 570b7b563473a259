// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <chrono>
#include <optional>

// What a program may do with its ledger, handed to a Ledger when it is made,
// beside its waits.
struct LedgerOptions {
    // Reads only: no file, folder or companion is made, nothing is written,
    // and every write fails with LedgerErrorKind::ReadOnly. A file that does
    // not exist has nothing on record.
    bool readOnly = false;
    // A file that SQLite finds damaged may be moved aside and a new ledger
    // started: only for programs that change modules (update, led, forget,
    // the dialog). Any other gets the damage as an error and the file stays.
    bool maySetAside = false;
    // Operations that started longer ago are removed by the first writer that
    // opens the ledger once a day, except each module's latest update that
    // ended "updated". 0: none is removed.
    std::chrono::days retention{defaultRetentionDays};
    // A file without tables (an empty file or database) is a new ledger with
    // nothing on record, for reads too: for a program that writes the ledger
    // anyway, whose first write makes the tables. For one that only reads
    // (history, devices), such a file holds no ledger: an error.
    bool emptyIsNew = false;

    static constexpr int defaultRetentionDays = 365;
    static constexpr int longestRetentionDays = 100 * 365;

    // A retention as a person writes it (--retention-days, the settings'
    // LedgerRetentionDays): whole days from 0 to longestRetentionDays.
    static std::optional<std::chrono::days> retentionFromText(const QString &text)
    {
        bool ok = false;
        const int days = text.trimmed().toInt(&ok);
        if (!ok || days < 0 || days > longestRetentionDays)
            return std::nullopt;
        return std::chrono::days(days);
    }
};
