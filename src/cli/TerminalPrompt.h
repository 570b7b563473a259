// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <optional>

class Console;

// Asks for the device password on the controlling terminal (/dev/tty), as ssh
// and sudo do, whatever standard input and standard error are: without echo,
// with the text table's password prompt written through the console. None
// when there is no controlling terminal, echo cannot be turned off, nothing
// could be read, or a signal gave the prompt up.
std::optional<QString> promptForPasswordOnTerminal(Console &console);

// The process has a controlling terminal to ask on.
bool controllingTerminalAvailable();
