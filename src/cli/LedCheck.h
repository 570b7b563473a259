// SPDX-License-Identifier: MIT
#pragma once

#include "cli/RunDeadline.h"

#include <QList>
#include <QString>

#include <atomic>
#include <functional>

class PasswordSource;

struct LedCheckOutcome {
    int firstLogin = -1;          // the login that starts the blinking (0: "lites" sent)
    int secondLogin = -1;         // the login that ends it; -1 when not reached
    QList<int> messages;          // numbered texts the dialog would have shown
    bool passwordMissing = false; // the device asked for a password the run does not have
    bool stopped = false;         // the blinking was cut short by a stop request
    bool deadlinePassed = false;  // or by the deadline
};

// The dialog's LED check on one device: log in and send "lites", wait the
// blink time (cut short by a stop request or the deadline), log in again and
// send "lites". blinking is called once the LED blinks, before the wait.
LedCheckOutcome runLedCheck(const QString &deviceIp, PasswordSource &passwords, const std::atomic<bool> *stop,
                            const RunDeadline &deadline, const std::function<void()> &blinking = {});
