// SPDX-License-Identifier: MIT
#include "channel/AccessMode.h"

#include "channel/TextTable.h"

// Maps a known access mode to its entry in the text table; Unknown, like a value outside the
// enumeration, gives a null string without a lookup.
QString accessModeText(AccessMode mode)
{
    switch (mode) {
    case AccessMode::Unknown:
        return {};
    case AccessMode::AdHoc:
        return loadText(TextId::AdHoc);
    case AccessMode::AccessPoint:
        return loadText(TextId::AccessPoint);
    case AccessMode::Infrastructure:
        return loadText(TextId::Infrastructure);
    case AccessMode::PasswordLocked:
        return loadText(TextId::PassLocked);
    }
    return {};
}
