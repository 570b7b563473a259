// SPDX-License-Identifier: MIT
#include "discovery/AnnouncementVersion.h"

#include <QStringList>

QString announcementVersion(QByteArray datagram)
{
    datagram.replace('\0', ' ');
    const qsizetype start = datagram.indexOf("Ver");
    if (start < 0)
        return {};

    // Only blanks separate words; tabs and line ends belong to a word.
    const QStringList words = QString::fromLocal8Bit(datagram.mid(start)).split(u' ', Qt::SkipEmptyParts);
    if (words.size() < 2)
        return {};
    const qsizetype comma = words.at(1).indexOf(u',');
    if (comma < 0)
        return {};
    return words.at(1).left(comma);
}
