// SPDX-License-Identifier: MIT
#include "fleet/VerificationRule.h"

#include "update/VersionGate.h"

namespace VerificationRule {

// Walks the announcements in order and returns at the first that settles the matter; only when
// none does is the end of the wait looked at.
std::optional<Verdict> decide(const QList<Heard> &announcements, Clock::time_point since, Clock::time_point now,
                              Clock::time_point end, std::chrono::milliseconds silence)
{
    Clock::time_point previous = since;
    for (const Heard &datagram : announcements) {
        // Checked before the gap, so a module that returns from a long silence with a new version
        // is Confirmed, not NotTaken.
        if (!datagram.version.isEmpty() && !isUpdatableVersion(datagram.version))
            return Verdict{Verification::Confirmed, datagram.version};
        if (datagram.at - previous >= silence)
            return Verdict{Verification::NotTaken, {}};
        previous = datagram.at;
    }
    if (now < end)
        return std::nullopt;
    // With `end` at 60 s and `silence` at 10 s, a module last heard at 52 s is RestartPending, one
    // last heard at 45 s Silent.
    const bool heardLately = !announcements.isEmpty() && announcements.constLast().at >= end - silence;
    return Verdict{heardLately ? Verification::RestartPending : Verification::Silent, {}};
}

} // namespace VerificationRule
