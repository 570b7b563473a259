// SPDX-License-Identifier: MIT
#pragma once

#include "channel/OperationOutcome.h"

#include <QList>
#include <QString>

#include <chrono>
#include <optional>

// What the announcements of one updated module say, and when that is decided.
namespace VerificationRule {

using Clock = std::chrono::steady_clock;

struct Heard {
    Clock::time_point at;
    QString version; // as announced; empty when the datagram named none
};

struct Verdict {
    Verification verification = Verification::NotChecked;
    QString versionAfter; // Confirmed: the version announced
};

// The verdict on a module watched from `since` (the moment it was asked to
// install its update) to `end`, from the announcements heard from it since,
// in the order received, as it stands at `now`; none while it cannot be
// decided yet. Confirmed as soon as it announces a version other than the
// updatable one; NotTaken as soon as it comes back after a silence of
// `silence` or more; at the end, RestartPending when heard within its last
// `silence`, otherwise Silent.
std::optional<Verdict> decide(const QList<Heard> &announcements, Clock::time_point since, Clock::time_point now,
                              Clock::time_point end, std::chrono::milliseconds silence);

} // namespace VerificationRule
