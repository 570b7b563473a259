// SPDX-License-Identifier: MIT
#include "fleet/LedCheck.h"

#include "channel/CommandChannel.h"
#include "channel/LedToggle.h"
#include "channel/ProtocolTiming.h"
#include "fleet/DeviceOwner.h"

#include <algorithm>
#include <chrono>

namespace {
bool stopRequested(const std::atomic<bool> *stop)
{
    return stop && stop->load();
}

// Waits the blink time, or less when a stop is requested or the deadline
// passes meanwhile: then the reason it was cut short.
ReasonCode waitBlinkTime(const std::atomic<bool> *stop, const RunDeadline &deadline, std::chrono::milliseconds tick)
{
    const auto end = std::chrono::steady_clock::now() + timing().ledBlinkTime;
    for (;;) {
        if (stopRequested(stop))
            return ReasonCode::Interrupted;
        if (deadline.passed())
            return ReasonCode::Deadline;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return ReasonCode::None;
        pause(std::min(left, tick));
    }
}
} // namespace

OperationOutcome runLedCheck(const QString &deviceIp, const QString &expectedMac, PasswordSource &passwords,
                             const std::atomic<bool> *stop, const RunDeadline &deadline,
                             std::chrono::milliseconds stopCheckTick, const std::function<void()> &blinking)
{
    // One owner for both logins: a password asked for at the first serves the second.
    DeviceOwner owner(deviceIp, AccessMode::Unknown, &passwords, expectedMac);
    CommandChannel channel;
    const OperationOutcome first = toggleLedOnce(channel, deviceIp, owner, expectedMac);
    if (first.result != Result::Ok)
        return first;
    if (blinking)
        blinking();
    const ReasonCode cutShort = waitBlinkTime(stop, deadline, stopCheckTick);
    OperationOutcome second = toggleLedOnce(channel, deviceIp, owner, expectedMac);
    if (second.result != Result::Ok) {
        second.ledMayBeBlinking = true;
        return second;
    }
    if (cutShort != ReasonCode::None) {
        second.result = Result::NotDone;
        second.reason = cutShort;
    }
    second.lastStep = Step::Done;
    return second;
}
