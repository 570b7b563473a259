// SPDX-License-Identifier: MIT
#pragma once

#include "channel/OperationOutcome.h"
#include "ledger/LedgerRecords.h"

#include <optional>

// How an operation ended, as the ledger records it: its outcome in the words
// of the JSON output, ended now. durationMs: none counts from its start.
OperationEnd operationEnd(const OperationOutcome &outcome, std::optional<qint64> durationMs = std::nullopt);
