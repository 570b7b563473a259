// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Reads the module's reply to "get mac" the way the pattern
// "get mac\r\n\r\nMac Addr=%19s" reads it: white space in the pattern matches
// any run of white space (also none), other characters must match exactly.
// std::nullopt: the reply ended before the address was read (no device row).
// An empty address: the reply differed from the pattern before its end.
// Bytes after the first zero byte are not looked at.
std::optional<QByteArray> parseMacReply(const QByteArray &reply);

// The characters at positions 16 and 17 of the address text, as far as it
// reaches: the last byte of "00:06:66:12:ab:cd", in the case received.
QString macSuffix(const QByteArray &address);
