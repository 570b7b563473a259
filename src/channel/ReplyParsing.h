// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

#include <cstddef>
#include <optional>

// Readers of what a module sends on its command port. They work on the reply
// buffer as zero-terminated bytes, the way every caller reads it.

// Exact, case-sensitive search for marker anywhere before the first zero byte.
bool replyContains(const char *zeroTerminated, const char *marker);

// Lines of a reply or listing: every CR and every LF ends a line; empty lines
// are dropped.
QStringList replyLines(const QString &text);

// The value of the first line that contains key: that line without its first
// key.size() + 1 characters (the key and its separator when the key begins the
// line). Lines as replyLines splits them. Empty when no line holds key.
QString findReplyLine(const QString &text, const QString &key);

// Reads text as a base-16 number the way the C library does: leading white
// space, an optional sign and an optional 0x prefix; the first character that
// is not a hexadecimal digit ends the number; no digits give 0. At most
// maxLength bytes are looked at, and a zero byte ends the text earlier.
long parseHexNumber(const char *text, std::size_t maxLength);

// The I/O value of a "show io" reply: the 4 bytes that start 3 bytes after the
// first line feed, read as a base-16 number (zero bytes among them end it).
// buffer holds bufferSize bytes, the last of them a zero byte. Empty when no
// line feed comes before the first zero byte, or when the 4 bytes would reach
// past the end of the buffer.
std::optional<long> readIoValue(const char *buffer, std::size_t bufferSize);
