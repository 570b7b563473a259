// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// The one firmware version that the update accepts.
inline QString updatableVersion()
{
    return QStringLiteral("2.38.3");
}

// Exact, case-sensitive comparison of the whole text.
inline bool isUpdatableVersion(const QString &version)
{
    return version == updatableVersion();
}
