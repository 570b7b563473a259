// SPDX-License-Identifier: MIT
#pragma once

#include "ledger/LedgerOptions.h"

#include <QString>

struct CliContext;
struct CliRequest;
struct FirmwareSettings;

// history, devices and forget: what the ledger holds, without a word to any
// device. Returns the exit status.
int runLedgerCommand(const CliRequest &request, CliContext &context);

// What a run may do with its ledger: read-only with --ledger-read-only; a
// damaged file is set aside only by a real update or LED check and by
// forget; old operations go after --retention-days, else the settings'
// LedgerRetentionDays, else the default. `problem` says what is wrong with a
// LedgerRetentionDays that is no number of days (naming where it is set),
// for a run that writes the ledger to refuse with the "settings" error;
// empty when all is well.
struct RunLedgerOptions {
    LedgerOptions options;
    QString problem;
};
RunLedgerOptions ledgerOptionsFor(const CliRequest &request, const FirmwareSettings &settings);
