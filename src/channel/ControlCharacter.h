// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// True when the value holds a control character (below 0x20, or 0x7F). A line
// break inside a value would end the command early and slip a further command
// to the module, so such a value is never sent.
bool containsControlCharacter(const QString &value);
