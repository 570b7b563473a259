// SPDX-License-Identifier: MIT
#include "update/KeySuggestion.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

// Finds the known key closest to a mistyped word by counting single-letter edits, and gives none
// if all are more than mostEdits away.
constexpr qsizetype mostEdits = 2;

// Letters added, removed or replaced to turn one word into the other, letter
// case ignored.
qsizetype editDistance(QStringView a, QStringView b)
{
    // Two rows are enough, since each cell looks only at its own row and the one before.
    std::vector<qsizetype> previous(b.size() + 1);
    std::vector<qsizetype> current(b.size() + 1);
    for (qsizetype j = 0; j <= b.size(); ++j)
        previous[j] = j;
    for (qsizetype i = 1; i <= a.size(); ++i) {
        current[0] = i;
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const bool same = a[i - 1].toCaseFolded() == b[j - 1].toCaseFolded();
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + (same ? 0 : 1)});
        }
        std::swap(previous, current);
    }
    // The swap has left the last finished row in previous.
    return previous[b.size()];
}

} // namespace

std::optional<QString> nearestKey(QStringView word, const QStringList &keys)
{
    std::optional<QString> nearest;
    // One above the limit, so "<" accepts 2 and rejects 3; on a tie the earlier key stays.
    qsizetype nearestDistance = mostEdits + 1;
    for (const QString &key : keys) {
        if (std::abs(key.size() - word.size()) > mostEdits)
            continue;
        if (const qsizetype distance = editDistance(word, key); distance < nearestDistance) {
            nearest = key;
            nearestDistance = distance;
        }
    }
    return nearest;
}
