// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

// The firmware version a module announces: the word after the first "Ver",
// up to its first comma. Empty when the datagram gives none.
QString announcementVersion(QByteArray datagram);
