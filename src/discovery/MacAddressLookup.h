// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Finds the last byte of a host's hardware address in the kernel's neighbour
// table, after one ping has made the kernel learn it. The defaults use the
// system's ping and /proc/net/arp.
class MacAddressLookup {
public:
    MacAddressLookup();
    // pingCommand: program and leading arguments; the ping options and the
    // address are appended to it.
    MacAddressLookup(QStringList pingCommand, QString neighbourTablePath);

    // The two hexadecimal digits, or none when ipAddress is not a dotted-decimal
    // IPv4 address or the table holds no complete entry for it. Runs the ping
    // for at most timing().macLookupPingBound.
    std::optional<QString> lookUpMacSuffix(const QString &ipAddress) const;
    // The same look-up, giving the whole hardware address whose last two
    // characters are that suffix.
    std::optional<QString> lookUpMacAddress(const QString &ipAddress) const;
    // The neighbour table as it stands, without a ping; empty when it cannot
    // be read. Look hosts up in it with neighbourMacAddress().
    QByteArray neighbourTable() const;

    // True for exactly four decimal numbers 0..255 joined by points.
    static bool isDottedDecimalIpv4(const QString &text);

private:
    void pingOnce(const QString &ipAddress) const;

    QStringList pingCommand;
    QString neighbourTablePath;
};
