// SPDX-License-Identifier: MIT
#include "cli/PasswordSource.h"

#include <QFile>

#include <utility>

PasswordSource::PasswordSource(std::optional<QString> fromFile, std::optional<QString> fromEnvironment,
                               Prompt terminalPrompt)
    : known(std::move(fromFile)), environment(std::move(fromEnvironment)), prompt(std::move(terminalPrompt))
{
    if (known)
        asked = true;
}

std::optional<QString> PasswordSource::password()
{
    const std::lock_guard lock(asking);
    if (!asked) {
        asked = true;
        if (environment)
            known = environment;
        else if (prompt)
            known = prompt();
    }
    return known;
}

std::optional<QString> PasswordSource::readPasswordFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // A password is one short line; the limit keeps a wrong path (a device
    // file, a huge log) from being read whole.
    QByteArray line = file.readLine(4096);
    if (line.endsWith('\n'))
        line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);
    return QString::fromUtf8(line);
}
