// SPDX-License-Identifier: MIT
#pragma once

#include "channel/OperationOutcome.h"
#include "fleet/RunDeadline.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <functional>

class PasswordSource;

// The dialog's LED check on one device: log in and send "lites", wait the
// blink time (cut short by a stop request or the deadline), log in again and
// send "lites". With expectedMac, each login sends "lites" only once the
// module confirmed that MAC address; when the second cannot, the outcome says
// that the LED may still be blinking. blinking is called once the LED blinks,
// before the wait.
OperationOutcome runLedCheck(const QString &deviceIp, const QString &expectedMac, PasswordSource &passwords,
                             const std::atomic<bool> *stop, const RunDeadline &deadline,
                             std::chrono::milliseconds stopCheckTick, const std::function<void()> &blinking = {});
