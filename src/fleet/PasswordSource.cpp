// SPDX-License-Identifier: MIT
#include "fleet/PasswordSource.h"

#include "channel/ControlCharacter.h"

#include <QFile>
#include <QStringDecoder>

#include <utility>

namespace {
// Bytes of the first line, without its line end.
constexpr qint64 longestLine = 4096;
} // namespace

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

PasswordSource::FromFile PasswordSource::readPasswordFile(const QString &path)
{
    const auto problem = [&path](const QString &what) {
        return FromFile{std::nullopt, QStringLiteral("password file %1: %2").arg(path, what)};
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return problem(QStringLiteral("cannot be read: %1").arg(file.errorString()));
    // A password is one short line; the bound keeps a wrong path (a device
    // file, a huge log) from being read whole. Room for CR LF and one byte
    // more tells a line at the bound from a longer one.
    QByteArray line = file.readLine(longestLine + 3);
    if (line.isEmpty()) {
        if (file.error() != QFileDevice::NoError)
            return problem(QStringLiteral("cannot be read: %1").arg(file.errorString()));
        return problem(QStringLiteral("the file is empty"));
    }
    const bool ended = line.endsWith('\n');
    if (ended)
        line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);
    if (line.size() > longestLine || (!ended && !file.atEnd()))
        return problem(QStringLiteral("the first line is longer than %1 bytes").arg(longestLine));
    if (line.isEmpty())
        return problem(QStringLiteral("the first line is empty"));
    // Nothing is replaced: a password that is not UTF-8 would reach the
    // device altered.
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString password = utf8(line);
    if (utf8.hasError())
        return problem(QStringLiteral("the first line is not UTF-8 text"));
    // The login refuses such a password anyway; saying so here names the file.
    if (containsControlCharacter(password))
        return problem(QStringLiteral("the first line holds a control character (a tab, for one)"));
    return {password, {}};
}
