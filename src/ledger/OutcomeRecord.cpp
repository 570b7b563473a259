// SPDX-License-Identifier: MIT
#include "ledger/OutcomeRecord.h"

#include "channel/OutcomeWords.h"

// Turns an outcome into the OperationEnd that OperationTable::complete() stores, ended at the
// current UTC time. Without a duration, complete() works it out from the stored start.
OperationEnd operationEnd(const OperationOutcome &outcome, std::optional<qint64> durationMs)
{
    OperationEnd end;
    end.ended = QDateTime::currentDateTimeUtc();
    end.path = outcome.path ? OutcomeWords::of(*outcome.path) : QString();
    end.result = OutcomeWords::of(outcome.result);
    end.reasonCode = OutcomeWords::of(outcome.reason);
    end.changed = outcome.changed;
    end.durationMs = durationMs;
    return end;
}
