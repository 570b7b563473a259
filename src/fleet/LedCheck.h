// SPDX-License-Identifier: MIT
#pragma once

#include "channel/OperationOutcome.h"
#include "fleet/RunDeadline.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <functional>

class OperationTracker;
class PasswordSource;

// What may cut an LED check short, and how it is run.
struct LedCheckLimits {
    const std::atomic<bool> *stop = nullptr; // a stop request ends the blinking early
    RunDeadline deadline;                    // likewise
    bool dryRun = false;                     // log in and confirm the module, send no "lites"
    std::chrono::milliseconds stopCheckTick{50};
};

// The dialog's LED check on one device: log in and send "lites", wait the
// blink time (cut short by a stop request or the deadline), log in again and
// send "lites". With expectedMac, each login sends "lites" only once the
// module confirmed that MAC address; when the second cannot, the outcome says
// that the LED may still be blinking. blinking is called once the LED blinks,
// before the wait. A dry run ends Ok once the first login (and the MAC
// address) went well. life hears the steps.
OperationOutcome runLedCheck(const QString &deviceIp, const QString &expectedMac, PasswordSource &passwords,
                             const LedCheckLimits &limits, OperationTracker &life,
                             const std::function<void()> &blinking = {});
