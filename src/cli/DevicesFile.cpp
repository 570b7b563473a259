// SPDX-License-Identifier: MIT
#include "cli/DevicesFile.h"

#include "cli/DeviceTarget.h"

#include <QFile>

namespace {
// A site's devices fit many times over; a larger file is not a list of them.
constexpr qint64 maxFileBytes = 1 << 20;
} // namespace

// Gives the targets in file order, duplicates included, or the error text. The first bad line ends
// the reading, so a caller never gets part of a list.
std::variant<QStringList, QString> readDevicesFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read the devices file %1: %2").arg(path, file.errorString());
    // The one byte beyond the limit tells a file that is too large from one of exactly 1048576
    // bytes.
    const QByteArray content = file.read(maxFileBytes + 1);
    if (content.size() > maxFileBytes)
        return QStringLiteral("the devices file %1 is larger than %2 bytes").arg(path).arg(maxFileBytes);

    QStringList targets;
    const QList<QByteArray> lines = content.split('\n');
    for (qsizetype index = 0; index < lines.size(); ++index) {
        QByteArray line = lines.at(index);
        if (const qsizetype comment = line.indexOf('#'); comment >= 0)
            line.truncate(comment);
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        const std::optional<QString> target = DeviceTarget::normalised(QString::fromLatin1(line));
        if (!target)
            return QStringLiteral("the devices file %1, line %2, holds neither an IPv4 nor a MAC address")
                .arg(path)
                .arg(index + 1);
        targets.append(*target);
    }
    return targets;
}
