// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// Text that came from the network (a version, a name made from a MAC reply),
// made safe to print on a terminal: every control or formatting character is
// written as an escape ("\x1b", "\u{202e}"), and so is the backslash ("\x5c"),
// so that an escape in the text cannot pass for one of ours.
QString terminalSafe(const QString &fromNetwork);
