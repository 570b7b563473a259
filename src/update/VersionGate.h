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

// Where an announced firmware version stands against the updatable one.
enum class VersionStanding {
    Updatable, // exactly the updatable version
    Newer,     // already beyond it: up to date
    Older,     // before it: this program cannot update it
    Unknown,   // empty, or not numbers joined by points
};

// Compares part by part as numbers (a missing part counts as 0). A version
// equal in number but written otherwise ("2.38.03") is Unknown: the update
// takes only the exact text.
VersionStanding versionStanding(const QString &version);
