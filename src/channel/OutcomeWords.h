// SPDX-License-Identifier: MIT
#pragma once

#include "channel/AccessMode.h"
#include "channel/OperationOutcome.h"

#include <QString>

// The one place that names outcomes in the words scripts read: the JSON
// output, the summary's codes, the ledger. The manual page and the JSON
// schema list the same words. None of them changes with the language.
namespace OutcomeWords {

QString of(Result result);
QString of(ReasonCode reason);     // empty for ReasonCode::None
QString of(UpdatePath path);
QString of(AccessMode mode);   // empty for AccessMode::Unknown
QString of(Operation operation);
// The kind of an operation as the ledger keeps it: an update's dry run is a kind of its own.
QString kindOf(Operation operation, bool dryRun);
QString of(Step step);
QString of(Verification verification);
QString of(VerifiedBy verifiedBy);

inline constexpr Result allResults[] = {
    Result::Ok,      Result::Updated, Result::WouldUpdate, Result::UpToDate, Result::NotApplicable,
    Result::RestartPending, Result::Held, Result::Refused, Result::Failed, Result::NotDone, Result::NotFound,
};

inline constexpr ReasonCode allReasons[] = {
    ReasonCode::VersionUnknown, ReasonCode::NotFound,         ReasonCode::NoAnswer,      ReasonCode::NoMac,
    ReasonCode::AdHoc,          ReasonCode::NoInternet,       ReasonCode::Settings,      ReasonCode::PasswordRequired,
    ReasonCode::WrongPassword,  ReasonCode::UpdateFailed,     ReasonCode::Interrupted,   ReasonCode::Deadline,
    ReasonCode::ListenFailed,   ReasonCode::RolloutHalted,    ReasonCode::NotTakenBefore, ReasonCode::NotRecorded,
};

inline constexpr Verification allVerifications[] = {
    Verification::Confirmed, Verification::RestartPending, Verification::NotTaken, Verification::Silent,
    Verification::NotChecked,
};

} // namespace OutcomeWords
