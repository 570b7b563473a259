// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>

#include <atomic>
#include <functional>

class StandardConsole;

// Ctrl+C (SIGINT) and SIGTERM of the program, taken on a thread of its own.
// While it only listens and asks, a signal ends the process at once with the
// signal's status, 130 for SIGINT and 143 for SIGTERM: nothing on a device
// changes. Once updates run, the first signal only sets stopFlag(), so that
// devices which already took the update command finish and no new one starts;
// a second signal ends the process at once with its own status. A signal while
// the password prompt has echo off ends the process at once in either mode.
namespace Interruption {

// Before any other thread exists. The signal thread writes only through
// `console`, and never waits for a write: a stalled terminal or pipe cannot
// hold up a stop or the end at once. Also ignores SIGPIPE: a closed pipe fails
// the write (StandardConsole) and never ends the run.
void install(StandardConsole &console);
// Called on the signal's thread right before a signal ends the process at
// once: the run's last words for standard output (empty: none). Setting it
// waits for last words already being said.
void setLastWords(std::function<QByteArray()> lastWords);
void beginGracefulStop();
std::atomic<bool> &stopFlag();
// The status of the signal that set stopFlag(): 130 or 143; 130 before any.
int stopStatus();

// Echo off on the terminal of standard input for a password prompt, ICANON
// on. The settings from before are kept here, where a signal finds them and
// puts them back, discarding what was typed so far. False when standard
// input is no terminal or refused the change: then echo is as it was.
bool turnEchoOff();
// Puts the settings from before turnEchoOff() back; nothing when echo is on.
void restoreEcho();

} // namespace Interruption
