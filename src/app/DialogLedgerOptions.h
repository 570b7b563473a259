// SPDX-License-Identifier: MIT
#pragma once

#include "ledger/LedgerOptions.h"

#include <QString>

#include <functional>

struct FirmwareSettings;

// What the dialog may do with its ledger: write it, set a damaged file aside
// (it changes modules), and keep operations as long as the settings'
// LedgerRetentionDays says; a value it cannot take is one warning, and the
// default stands.
LedgerOptions dialogLedgerOptions(const FirmwareSettings &settings, const std::function<void(const QString &)> &warn);
