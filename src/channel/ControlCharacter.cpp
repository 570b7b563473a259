// SPDX-License-Identifier: MIT
#include "channel/ControlCharacter.h"

#include <algorithm>

// Stops at the first match; a tab (0x09) counts, a space (0x20) does not, and an empty value gives
// false.
bool containsControlCharacter(const QString &value)
{
    return std::any_of(value.cbegin(), value.cend(),
                       [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; });
}
