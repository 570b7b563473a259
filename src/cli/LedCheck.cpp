// SPDX-License-Identifier: MIT
#include "cli/LedCheck.h"

#include "channel/CommandChannel.h"
#include "channel/LedToggle.h"
#include "channel/ProtocolTiming.h"
#include "cli/DeviceOwner.h"

#include <algorithm>
#include <chrono>

namespace {
// How soon a stop request ends the blink time.
constexpr std::chrono::milliseconds stopCheckInterval{50};

bool stopRequested(const std::atomic<bool> *stop)
{
    return stop && stop->load();
}

// The blink time, or less when a stop is requested or the deadline passes
// meanwhile. False when cut short.
bool waitBlinkTime(const std::atomic<bool> *stop, const RunDeadline &deadline)
{
    const auto end = std::chrono::steady_clock::now() + timing().ledBlinkTime;
    while (!stopRequested(stop) && !deadline.passed()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return true;
        pause(std::min(left, stopCheckInterval));
    }
    return false;
}
} // namespace

LedCheckOutcome runLedCheck(const QString &deviceIp, PasswordSource &passwords, const std::atomic<bool> *stop,
                            const RunDeadline &deadline, const std::function<void()> &blinking)
{
    LedCheckOutcome outcome;
    // One owner for both logins: a password asked for at the first serves the second.
    DeviceOwner owner(deviceIp, {}, &passwords);
    CommandChannel channel;
    outcome.firstLogin = toggleLed(channel, owner, deviceIp);
    if (outcome.firstLogin == 0) {
        if (blinking)
            blinking();
        if (!waitBlinkTime(stop, deadline)) {
            outcome.stopped = stopRequested(stop);
            outcome.deadlinePassed = !outcome.stopped;
        }
        outcome.secondLogin = toggleLed(channel, owner, deviceIp);
    }
    outcome.messages = owner.messages();
    outcome.passwordMissing = owner.passwordWasMissing();
    return outcome;
}
