// SPDX-License-Identifier: MIT
#include "app/DialogLedgerOptions.h"

#include "update/FirmwareSettings.h"

// Turns the settings into the dialog's ledger options. Both switches are always set, while the
// retention changes only if its text can be read as days. An empty text keeps the default
// silently; an unusable one also calls warn, if given.
LedgerOptions dialogLedgerOptions(const FirmwareSettings &settings, const std::function<void(const QString &)> &warn)
{
    LedgerOptions options;
    options.maySetAside = true;
    options.emptyIsNew = true;
    if (settings.ledgerRetentionDays.isEmpty())
        return options;
    if (const std::optional<std::chrono::days> days = LedgerOptions::retentionFromText(settings.ledgerRetentionDays)) {
        options.retention = *days;
    } else if (warn) {
        warn(QStringLiteral("%1: LedgerRetentionDays wants a number of days from 0 to %2; the ledger keeps %3 days")
                 .arg(settings.ledgerRetentionDaysSetAt)
                 .arg(LedgerOptions::longestRetentionDays)
                 .arg(LedgerOptions::defaultRetentionDays));
    }
    return options;
}
