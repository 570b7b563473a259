// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>

#include <termios.h>

// Ctrl+C and SIGTERM of the program, taken on a thread of its own. While it only listens and asks, a signal
// ends the process at once with status 130: nothing on a device changes. Once
// updates run, the first signal only sets stopFlag(), so that devices which
// already took the update command finish and no new one starts; a second
// signal ends the process at once.
namespace Interruption {

void install();
void beginGracefulStop();
std::atomic<bool> &stopFlag();
// The terminal state to put back should a signal end the process while a
// prompt has turned echo off; nullptr when there is none.
void restoreTerminalOnSignal(const termios *saved);

} // namespace Interruption
