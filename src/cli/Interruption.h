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
// the password prompt is open puts the terminal back as it was and drops what
// was typed; then it ends the process at once, or, once updates run, gives the
// prompt up (promptGivenUpDescriptor()) and stops as any signal does, so that
// the devices under way are not abandoned.
namespace Interruption {

// Before any other thread exists. The signal thread writes only through
// `console`, and never waits for a write: a stalled terminal or pipe cannot
// hold up a stop or the end at once. Also ignores SIGPIPE: a closed pipe fails
// the write (StandardConsole) and never ends the run.
void install(StandardConsole &console);
// Called on the signal's thread right before a signal ends the process at
// once: the JSON document the run writes to standard output then (empty:
// none). Setting it waits for a final document already being written.
void setFinalDocument(std::function<QByteArray()> document);
void beginGracefulStop();
std::atomic<bool> &stopFlag();
// The status of the signal that set stopFlag(): 130 or 143; 130 before any.
int stopStatus();

// Echo off on `terminal` (the controlling terminal's descriptor, open until
// restoreEcho()) for a password prompt, ICANON on, what was typed before
// dropped. The settings from before are kept here, where a signal finds them
// and puts them back, dropping what was typed so far. False when it is no
// terminal or refused the change: then echo is as it was.
bool turnEchoOff(int terminal);
// Puts the settings from before turnEchoOff() back, dropping what was typed
// and not read; nothing when echo is on.
void restoreEcho();
// Readable once a signal gave the open prompt up; -1 when there is no such
// descriptor (a signal then ends the process at once).
int promptGivenUpDescriptor();

} // namespace Interruption
