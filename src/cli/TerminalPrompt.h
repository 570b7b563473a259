// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <optional>

// Asks for the device password on the terminal of standard input, without
// echo, with the text table's password prompt on standard error. None when
// standard input is no terminal, echo cannot be turned off, or nothing could
// be read.
std::optional<QString> promptForPasswordOnTerminal();

bool standardInputIsTerminal();
