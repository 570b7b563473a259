// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

#include <variant>

// A list of devices in a file: one IP or MAC address a line; '#' starts a
// comment; blank lines count for nothing. Gives the targets, normalised
// (DeviceTarget), or what is wrong with the file, naming it and the line; a
// line's content is never repeated (the wrong file may hold a secret).
std::variant<QStringList, QString> readDevicesFile(const QString &path);
