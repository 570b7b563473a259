// SPDX-License-Identifier: MIT
#include "channel/MacReply.h"

#include <string_view>

namespace {
// Walks the reply and the pattern side by side with one index, then takes the address as the next
// run of characters that are not white space.
constexpr std::string_view macPattern = "get mac\r\n\r\nMac Addr=";
constexpr qsizetype maxAddressLength = 19;

bool isWhiteSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
} // namespace

std::optional<QByteArray> parseMacReply(const QByteArray &reply)
{
    const qsizetype zero = reply.indexOf('\0');
    const QByteArray text = zero < 0 ? reply : reply.left(zero);
    qsizetype at = 0;
    const auto skipWhiteSpace = [&] {
        while (at < text.size() && isWhiteSpace(text.at(at)))
            ++at;
    };

    for (const char expected : macPattern) {
        // The first '\r' of "\r\n\r\n" skips the whole run in the reply; the other three then find
        // nothing to skip.
        if (isWhiteSpace(expected)) {
            skipWhiteSpace();
            continue;
        }
        // This test must come before the comparison, which would otherwise read past the end.
        if (at == text.size())
            return std::nullopt;
        if (text.at(at) != expected)
            return QByteArray();
        ++at;
    }

    skipWhiteSpace();
    if (at == text.size())
        return std::nullopt;
    const qsizetype begin = at;
    while (at < text.size() && at - begin < maxAddressLength && !isWhiteSpace(text.at(at)))
        ++at;
    return text.mid(begin, at - begin);
}

QString macSuffix(const QByteArray &address)
{
    // Counted from 0, "00:06:66:12:ab:cd" has "cd" at 15 and 16; a text of 15 characters or fewer
    // gives an empty suffix.
    return QString::fromLocal8Bit(address.mid(15, 2));
}
