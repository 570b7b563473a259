// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

class Console;

// A run that cannot go on: the text on standard error, and with --json the
// error document on standard output. Returns status.
int refuse(Console &console, bool json, const QString &code, const QString &message, int status);
