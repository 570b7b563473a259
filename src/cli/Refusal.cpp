// SPDX-License-Identifier: MIT
#include "cli/Refusal.h"

#include "cli/Console.h"
#include "cli/ProgramName.h"
#include "cli/ReportJson.h"

// Status passes through untouched, so a caller can return this call's value directly. The code
// "usage" alone adds the hint at --help, which the JSON message leaves out.
int refuse(Console &console, bool json, const QString &code, const QString &message, int status)
{
    QString text = QStringLiteral("%1: %2\n").arg(programNameText(), message);
    if (code == u"usage")
        text += QStringLiteral("Try '%1 --help' for more information.\n").arg(programNameText());
    console.err(text);
    if (json)
        console.out(QString::fromUtf8(ReportJson::error(code, message)));
    return status;
}
