// SPDX-License-Identifier: MIT
#include "fleet/DevicesFile.h"

#include "fleet/DeviceTarget.h"

#include <QFile>

namespace {
// A site's devices fit many times over; a larger file is not a list of them.
constexpr qint64 maxFileBytes = 1 << 20;
// Editors on some systems begin a UTF-8 file with it.
constexpr char byteOrderMark[] = "\xEF\xBB\xBF";
} // namespace

std::variant<QStringList, QString> readDevicesFile(const QString &path)
{
    // The path goes into each message once, as one argument: a '%' in it
    // stays as it is.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read the devices file %1: %2").arg(path, file.errorString());
    QByteArray content = file.read(maxFileBytes + 1);
    if (content.size() > maxFileBytes)
        return QStringLiteral("the devices file %1 is larger than %2 bytes").arg(path, QString::number(maxFileBytes));
    if (content.startsWith(byteOrderMark))
        content.remove(0, qsizetype(sizeof byteOrderMark) - 1);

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
                .arg(path, QString::number(index + 1));
        targets.append(*target);
    }
    return targets;
}
