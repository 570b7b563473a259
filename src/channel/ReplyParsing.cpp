// SPDX-License-Identifier: MIT
#include "channel/ReplyParsing.h"

#include <climits>
#include <cstring>

namespace {

bool isCLocaleSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

constexpr std::size_t IoValueOffset = 3; // the line feed and the two bytes after it
constexpr std::size_t IoValueLength = 4;

} // namespace

bool replyContains(const char *zeroTerminated, const char *marker)
{
    return std::strstr(zeroTerminated, marker) != nullptr;
}

// Split by hand: a regular expression refuses text holding a lone surrogate
// and would hand it back as one line.
QStringList replyLines(const QString &text)
{
    QStringList lines;
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text.at(i) != u'\r' && text.at(i) != u'\n')
            continue;
        if (i > lineStart)
            lines.append(text.sliced(lineStart, i - lineStart));
        lineStart = i + 1;
    }
    return lines;
}

QString findReplyLine(const QString &text, const QString &key)
{
    const qsizetype cut = key.size() + 1;
    for (const QString &line : replyLines(text)) {
        if (line.contains(key))
            return line.size() > cut ? line.sliced(cut) : QString();
    }
    return QString();
}

long parseHexNumber(const char *text, std::size_t maxLength)
{
    std::size_t i = 0;
    auto at = [&](std::size_t index) { return index < maxLength ? text[index] : '\0'; };

    while (at(i) != '\0' && isCLocaleSpace(at(i)))
        ++i;
    bool negative = false;
    if (at(i) == '+' || at(i) == '-') {
        negative = at(i) == '-';
        ++i;
    }
    // "0x" counts as a prefix only when a digit follows; otherwise the 0 is the number.
    if (at(i) == '0' && (at(i + 1) == 'x' || at(i + 1) == 'X') && hexDigitValue(at(i + 2)) >= 0)
        i += 2;

    // Like the C library, a value too large for long saturates.
    long value = 0;
    bool overflow = false;
    for (int digit = hexDigitValue(at(i)); digit >= 0; digit = hexDigitValue(at(++i))) {
        if (value > (LONG_MAX - digit) / 16)
            overflow = true;
        else
            value = value * 16 + digit;
    }
    if (overflow)
        return negative ? LONG_MIN : LONG_MAX;
    return negative ? -value : value;
}

std::optional<long> readIoValue(const char *buffer, std::size_t bufferSize)
{
    if (bufferSize == 0)
        return std::nullopt;
    const void *lineFeed = std::memchr(buffer, '\n', strnlen(buffer, bufferSize));
    if (!lineFeed)
        return std::nullopt;
    const std::size_t start = static_cast<const char *>(lineFeed) - buffer + IoValueOffset;
    if (start + IoValueLength > bufferSize)
        return std::nullopt;
    return parseHexNumber(buffer + start, IoValueLength);
}
