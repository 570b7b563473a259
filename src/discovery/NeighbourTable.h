// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// Finds a host in the kernel's neighbour table as /proc/net/arp lists it: a
// header line, then "IP address  HW type  Flags  HW address  Mask  Device".
// Only a line whose address field equals ipAddress counts, and only when the
// entry is complete. Gives the last two characters of its hardware address,
// as the table writes them.
std::optional<QString> neighbourMacSuffix(const QByteArray &table, const QString &ipAddress);

// The whole hardware address of that same entry, whose last two characters are
// the suffix above.
std::optional<QString> neighbourMacAddress(const QByteArray &table, const QString &ipAddress);

// The addresses whose complete entries name this MAC address, in any
// spelling, in the order the table lists them.
QStringList neighbourAddressesOf(const QByteArray &table, const QString &macAddress);
