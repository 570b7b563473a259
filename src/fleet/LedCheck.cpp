// SPDX-License-Identifier: MIT
#include "fleet/LedCheck.h"

#include "channel/CommandChannel.h"
#include "channel/LedToggle.h"
#include "channel/OperationTracker.h"
#include "channel/ProtocolTiming.h"
#include "fleet/DeviceOwner.h"

#include <algorithm>

namespace {
bool stopRequested(const std::atomic<bool> *stop)
{
    return stop && stop->load();
}

// Waits the blink time, or less when a stop is requested or the deadline
// passes meanwhile: then the reason it was cut short.
ReasonCode waitBlinkTime(const LedCheckLimits &limits)
{
    const auto end = std::chrono::steady_clock::now() + timing().ledBlinkTime;
    for (;;) {
        if (stopRequested(limits.stop))
            return ReasonCode::Interrupted;
        if (limits.deadline.passed())
            return ReasonCode::Deadline;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return ReasonCode::None;
        pause(std::min(left, limits.stopCheckTick));
    }
}
} // namespace

OperationOutcome runLedCheck(const QString &deviceIp, const QString &expectedMac, PasswordSource &passwords,
                             const LedCheckLimits &limits, OperationTracker &life,
                             const std::function<void()> &blinking)
{
    // One owner for both logins: a password asked for at the first serves the second.
    DeviceOwner owner(deviceIp, AccessMode::Unknown, &passwords, expectedMac);
    CommandChannel channel;
    if (limits.dryRun)
        return reachLedOnce(channel, deviceIp, owner, expectedMac, life);
    const OperationOutcome first = toggleLedOnce(channel, deviceIp, owner, expectedMac, life);
    if (first.result != Result::Ok)
        return first;
    if (blinking)
        blinking();
    const ReasonCode cutShort = waitBlinkTime(limits);
    const OperationOutcome second = toggleLedOnce(channel, deviceIp, owner, expectedMac, life);
    if (second.result != Result::Ok)
        return second.withLedMayBeBlinking();
    if (cutShort != ReasonCode::None)
        return OperationOutcome::notDone(Operation::LedCheck, cutShort, Step::Done);
    return OperationOutcome::ok(Operation::LedCheck);
}
