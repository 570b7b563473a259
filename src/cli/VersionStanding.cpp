// SPDX-License-Identifier: MIT
#include "cli/VersionStanding.h"

#include "update/VersionGate.h"

#include <QList>
#include <QStringList>

#include <algorithm>
#include <optional>

namespace {
// Places a version against updatableVersion(): isUpdatableVersion has the first say, then both
// versions are split at the dots and compared number by number from the left, and text that is not
// plain dotted numbers stays Unknown.
std::optional<QList<qulonglong>> numericParts(const QString &version)
{
    QList<qulonglong> numbers;
    const QStringList parts = version.split(u'.');
    for (const QString &part : parts) {
        // Digits only (no blank, no sign), and few enough never to overflow.
        const bool digits = std::all_of(part.cbegin(), part.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
        // An empty part, as in "1..2", rejects the whole version; nine digits reach at most
        // 999999999.
        if (part.isEmpty() || part.size() > 9 || !digits)
            return std::nullopt;
        numbers.append(part.toULongLong());
    }
    return numbers;
}
} // namespace

VersionStanding versionStanding(const QString &version)
{
    if (isUpdatableVersion(version))
        return VersionStanding::Updatable;
    const std::optional<QList<qulonglong>> announced = numericParts(version);
    const std::optional<QList<qulonglong>> updatable = numericParts(updatableVersion());
    if (!announced)
        return VersionStanding::Unknown;
    const qsizetype length = std::max(announced->size(), updatable->size());
    for (qsizetype i = 0; i < length; ++i) {
        // A missing part counts as 0: 1.2 ties with 1.2.0, while 1.10 is newer than 1.9 because 10
        // > 9.
        const qulonglong mine = announced->value(i, 0);
        const qulonglong theirs = updatable->value(i, 0);
        if (mine != theirs)
            return mine > theirs ? VersionStanding::Newer : VersionStanding::Older;
    }
    // Equal in numbers, yet refused by isUpdatableVersion above, so neither Newer nor Older would
    // be true.
    return VersionStanding::Unknown;
}
