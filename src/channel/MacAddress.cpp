// SPDX-License-Identifier: MIT
#include "channel/MacAddress.h"

#include <QRegularExpression>

// Accepts a text only if all of it fits one pattern, then lowers its case and joins it with
// colons.
std::optional<QString> normalisedMacAddress(const QString &text)
{
    // The \1 repeats the first separator, so "00:06-66:12:ab:cd" is refused.
    static const QRegularExpression pairs(
        QStringLiteral("\\A[0-9a-f]{2}([:-])[0-9a-f]{2}(\\1[0-9a-f]{2}){4}\\z"),
        QRegularExpression::CaseInsensitiveOption);
    if (!pairs.match(text).hasMatch())
        return std::nullopt;
    return text.toLower().replace(u'-', u':');
}
