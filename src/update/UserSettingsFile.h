// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

// The shipped settings file as a start for the user's own: every line that
// would set a key is commented out. The user's file is read first and a key
// it sets, even to nothing, hides the system-wide value, so a fresh copy must
// set none. systemFile is named in the header.
QByteArray userSettingsTemplate(const QString &systemFile);

// Creates the user's settings file at path from userSettingsTemplate(), mode
// 0600 (it may come to hold a password), and the directories missing on its
// way, mode 0700. A file already there is left as it is. Returns the reason
// when the file could not be created, empty when it exists now.
QString createUserSettingsFile(const QString &path, const QString &systemFile);
