// SPDX-License-Identifier: MIT
#include "cli/UpdateReport.h"

#include "channel/TextId.h"
#include "channel/TextTable.h"

#include "cli/AlignedColumns.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace UpdateReport {

namespace {
QString resultText(UpdateResult result)
{
    switch (result) {
    case UpdateResult::Updated:
        return QStringLiteral("updated");
    case UpdateResult::UpToDate:
        return QStringLiteral("already up to date");
    case UpdateResult::Refused:
        return QStringLiteral("refused");
    case UpdateResult::Failed:
        return QStringLiteral("failed");
    case UpdateResult::NotDone:
        return QStringLiteral("not done");
    }
    return {};
}

// The message boxes break their lines with CR LF.
QStringList textLines(int number)
{
    return loadText(number).split(QStringLiteral("\r\n"));
}

// The last numbered text says how it ended; the reason where there is none.
QString why(const DeviceUpdateReport &device)
{
    QStringList parts;
    for (const int number : device.messages)
        parts.append(QStringLiteral("[%1] %2").arg(number).arg(textLines(number).first()));
    if (!device.reason.isEmpty())
        parts.append(device.reason);
    return parts.join(QStringLiteral("; "));
}
} // namespace

QString resultCode(UpdateResult result)
{
    return result == UpdateResult::UpToDate ? QStringLiteral("up-to-date") : resultText(result).replace(u' ', u'-');
}

QString summary(const QList<DeviceUpdateReport> &devices)
{
    QList<QStringList> rows{{loadText(TextId::IpAddressColumn), loadText(TextId::DeviceNameColumn),
                             loadText(TextId::VersionColumn), QStringLiteral("Result"), QStringLiteral("Why")}};
    QList<int> numbers;
    for (const DeviceUpdateReport &device : devices) {
        rows.append({device.ipAddress, device.name, device.version, resultText(device.result), why(device)});
        for (const int number : device.messages) {
            if (!numbers.contains(number))
                numbers.append(number);
        }
    }
    QString text = alignedColumns(rows);
    std::sort(numbers.begin(), numbers.end());
    for (const int number : std::as_const(numbers))
        text += QStringLiteral("\n[%1] %2\n").arg(number).arg(textLines(number).join(QStringLiteral("\n      ")));
    return text;
}

QByteArray json(const QList<DeviceUpdateReport> &devices, bool interrupted)
{
    QJsonArray list;
    for (const DeviceUpdateReport &device : devices) {
        QJsonArray messages;
        for (const int number : device.messages)
            messages.append(QJsonObject{{QStringLiteral("number"), number},
                                        {QStringLiteral("text"), textLines(number).join(u'\n')}});
        list.append(QJsonObject{
            {QStringLiteral("ipAddress"), device.ipAddress},
            {QStringLiteral("name"), device.name},
            {QStringLiteral("version"), device.version},
            {QStringLiteral("result"), resultCode(device.result)},
            {QStringLiteral("reason"), device.reason},
            {QStringLiteral("messages"), messages},
        });
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("devices"), list}, {QStringLiteral("interrupted"), interrupted}})
        .toJson(QJsonDocument::Indented);
}

} // namespace UpdateReport
