// SPDX-License-Identifier: MIT
#include "channel/SecretMask.h"

#include "channel/Logging.h"

#include <algorithm>
#include <vector>

void SecretMask::add(const QByteArray &secret)
{
    if (!secret.isEmpty() && !secrets.contains(secret))
        secrets.append(secret);
}

void SecretMask::clear()
{
    secrets.clear();
    carried.clear();
}

QByteArray SecretMask::masked(const QByteArray &received)
{
    if (secrets.isEmpty())
        return received;
    // The bytes held back from the last read go in front, so a secret split over two reads is
    // whole here. With "abcd" and the reads "xxab" and "cdyy", the second search runs over
    // "abcdyy".
    const QByteArray text = carried + received;
    std::vector<bool> hidden(static_cast<size_t>(text.size()), false);
    const auto hide = [&hidden](qsizetype from, qsizetype count) {
        std::fill_n(hidden.begin() + from, count, true);
    };

    qsizetype longest = 0;
    for (const QByteArray &secret : std::as_const(secrets)) {
        longest = std::max(longest, secret.size());
        // Advancing by one byte also finds overlapping matches: "aba" in "ababa" hides all five
        // bytes.
        for (qsizetype at = text.indexOf(secret); at >= 0; at = text.indexOf(secret, at + 1))
            hide(at, secret.size());
    }
    // Whether the end is a secret's beginning shows only with the next read;
    // until then it counts as one.
    carried.clear();
    // Runs from long to short so that the longest possible beginning is carried; a shorter one
    // could miss the secret when its rest arrives.
    for (qsizetype length = std::min(longest - 1, text.size()); length > 0; --length) {
        const QByteArray tail = text.right(length);
        const bool begins = std::any_of(secrets.cbegin(), secrets.cend(), [&tail](const QByteArray &secret) {
            return secret.size() > tail.size() && secret.startsWith(tail);
        });
        if (begins) {
            hide(text.size() - length, length);
            carried = tail;
            break;
        }
    }

    // Only this read's own bytes are shown; a run of hidden ones becomes one mask.
    const qsizetype start = text.size() - received.size();
    QByteArray shown;
    shown.reserve(received.size());
    for (qsizetype i = start; i < text.size(); ++i) {
        // A hidden run reaching over from the last read gets a new mask at start: "cdyy" shows as
        // the mask and "yy".
        if (!hidden[static_cast<size_t>(i)])
            shown += text.at(i);
        else if (i == start || !hidden[static_cast<size_t>(i - 1)])
            shown += maskedSecret;
    }
    return shown;
}
