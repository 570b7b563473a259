// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QLoggingCategory>

// The diagnostic log: off by default, switched on for example with
// QT_LOGGING_RULES="tamsel.*.debug=true". Messages go out with qCDebug only,
// so that with the categories off the program prints nothing more.
Q_DECLARE_LOGGING_CATEGORY(discoveryLog) // "tamsel.discovery": announcements heard
Q_DECLARE_LOGGING_CATEGORY(channelLog)   // "tamsel.channel": connects, lines sent, replies
Q_DECLARE_LOGGING_CATEGORY(updateLog)    // "tamsel.update": the stages of an update

// Stands in the log for a password.
inline const QByteArray maskedSecret = QByteArrayLiteral("********");
