// SPDX-License-Identifier: MIT
#include "discovery/NeighbourTable.h"

#include "channel/MacAddress.h"

#include <QList>

namespace {
// Flag the kernel sets once the hardware address of an entry is known.
constexpr uint completeEntryFlag = 0x2;

// Positions of the columns in a split line. FieldCount is 4, the fewest fields an entry needs; the
// mask and device columns are not read.
enum Field { AddressField, TypeField, FlagsField, HardwareField, FieldCount };

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The flags are read as hexadecimal, with or without "0x"; text that is no number counts as
// incomplete. An address made up of zeros and colons alone is refused even with the flag set:
// "00:00:00:00:00:00" has 12 zeros and 5 colons, which is its whole size of 17. An empty address
// fails the same way, 0 against 0.
bool isComplete(const QByteArray &flagsField, const QByteArray &hardwareAddress)
{
    bool ok = false;
    const uint flags = flagsField.toUInt(&ok, 16);
    if (!ok || (flags & completeEntryFlag) == 0)
        return false;
    return hardwareAddress.count('0') + hardwareAddress.count(':') != hardwareAddress.size();
}

// The entries of the table, header left out, each split into its fields.
QList<QList<QByteArray>> entries(const QByteArray &table)
{
    QList<QByteArray> lines = table.split('\n');
    if (!lines.isEmpty())
        lines.removeFirst(); // header
    QList<QList<QByteArray>> split;
    for (const QByteArray &line : std::as_const(lines)) {
        // The columns are padded with runs of blanks; simplified() makes each run one blank, so
        // the split yields no empty fields between them. The empty piece after the last line end
        // has too few fields and is dropped.
        QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= FieldCount)
            split.append(fields);
    }
    return split;
}
} // namespace

std::optional<QString> neighbourMacSuffix(const QByteArray &table, const QString &ipAddress)
{
    const std::optional<QString> address = neighbourMacAddress(table, ipAddress);
    if (!address)
        return std::nullopt;
    return address->right(2);
}

std::optional<QString> neighbourMacAddress(const QByteArray &table, const QString &ipAddress)
{
    for (const QList<QByteArray> &fields : entries(table)) {
        // Addresses are compared as text, so ipAddress must be spelt as the table spells it. The
        // first usable entry wins.
        if (QString::fromLatin1(fields.at(AddressField)) != ipAddress)
            continue;
        const QByteArray &hardwareAddress = fields.at(HardwareField);
        if (!isComplete(fields.at(FlagsField), hardwareAddress))
            continue; // the same address may still be complete on another interface
        // right(2) gives the whole text when it is shorter, hence the size check. Callers cut the
        // last two characters off the result and rely on their being hexadecimal digits.
        const QByteArray suffix = hardwareAddress.right(2);
        if (suffix.size() == 2 && isHexDigit(suffix.at(0)) && isHexDigit(suffix.at(1)))
            return QString::fromLatin1(hardwareAddress);
    }
    return std::nullopt;
}

// Both sides are normalised before they are compared. Text that is no MAC address gives an empty
// list, and a table entry that cannot be normalised never equals wanted. An IP address with two
// matching entries is listed twice.
QStringList neighbourAddressesOf(const QByteArray &table, const QString &macAddress)
{
    const std::optional<QString> wanted = normalisedMacAddress(macAddress);
    QStringList addresses;
    if (!wanted)
        return addresses;
    for (const QList<QByteArray> &fields : entries(table)) {
        const QByteArray &hardwareAddress = fields.at(HardwareField);
        if (isComplete(fields.at(FlagsField), hardwareAddress)
            && normalisedMacAddress(QString::fromLatin1(hardwareAddress)) == wanted)
            addresses.append(QString::fromLatin1(fields.at(AddressField)));
    }
    return addresses;
}
