// SPDX-License-Identifier: MIT
#include "update/SettingsProblem.h"

QString SettingsProblem::describe(TextLanguage language) const
{
    // One pass over the placeholders, so that an argument holding "%2" (a
    // path may) is not substituted again.
    const QString text = loadText(textNumber, language);
    QString described;
    switch (arguments.size()) {
    case 0:
        described = text;
        break;
    case 1:
        described = text.arg(arguments.at(0));
        break;
    case 2:
        described = text.arg(arguments.at(0), arguments.at(1));
        break;
    default:
        described = text.arg(arguments.at(0), arguments.at(1), arguments.at(2));
        break;
    }
    if (path.isEmpty())
        return described;
    if (line == 0)
        return QStringLiteral("%1: %2").arg(path, described);
    return QStringLiteral("%1:%2: %3").arg(path, QString::number(line), described);
}
