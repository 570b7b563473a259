// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// A device as a user names it: by IPv4 address, or by MAC address, which
// survives a new address from DHCP.
namespace DeviceTarget {

// The target in one spelling: the dotted-decimal address as given, or the
// MAC address as six lower-case hexadecimal pairs joined by ':'. Accepts ':'
// or '-' between the pairs and either letter case; the whole text must be
// the address. None for anything else.
std::optional<QString> normalised(const QString &text);

// A normalised target that names a MAC address.
bool isMacAddress(const QString &target);
// Some of the normalised targets name a MAC address: then the listening
// cannot end early, since a MAC address is known only once its device was
// heard and asked.
bool namesMacAddress(const QStringList &targets);

} // namespace DeviceTarget
