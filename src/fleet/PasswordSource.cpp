// SPDX-License-Identifier: MIT
#include "fleet/PasswordSource.h"

#include "channel/ControlCharacter.h"

#include <QFile>
#include <QScopeGuard>
#include <QStringDecoder>

#include <cstdlib>
#include <cstring>
#include <utility>

#include <sys/stat.h>

namespace {
// Bytes of the first line, without its line end.
constexpr qint64 longestLine = 4096;

constexpr char environmentVariable[] = "TAMSEL_DEVICE_PASSWORD";

// Overwrites the text in place when this is its last copy; a copy that
// shares it would only get a fresh one overwritten.
void overwrite(std::optional<QString> &secret)
{
    if (secret)
        secret->fill(QChar(0));
    secret.reset();
}
} // namespace

PasswordSource::PasswordSource(std::optional<QString> fromFile, std::optional<QString> fromEnvironment,
                               Prompt terminalPrompt)
    : known(std::move(fromFile)), environment(std::move(fromEnvironment)), prompt(std::move(terminalPrompt))
{
    if (known)
        asked = true;
}

PasswordSource::~PasswordSource()
{
    // The password taken from the environment is often also the one known.
    if (known && environment && known->constData() == environment->constData())
        environment.reset();
    overwrite(known);
    overwrite(environment);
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
    // Unbuffered: no copy of the password stays in QFile's buffer.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return problem(QStringLiteral("cannot be read: %1").arg(file.errorString()));
    // A password is one short line; the bound keeps a wrong path (a device
    // file, a huge log) from being read whole. Room for CR LF and one byte
    // more tells a line at the bound from a longer one.
    QByteArray line = file.readLine(longestLine + 3);
    const auto wipe = qScopeGuard([&line] { line.fill('\0'); });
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
    return {password, {}, readableByOthers(file, path)};
}

QString PasswordSource::readableByOthers(const QFile &file, const QString &path)
{
    struct stat status {};
    if (::fstat(file.handle(), &status) != 0 || (status.st_mode & (S_IRGRP | S_IROTH)) == 0)
        return {};
    return QStringLiteral("password file %1 can be read by others than its owner (mode %2); chmod 600 it")
        .arg(path)
        .arg(status.st_mode & 07777, 4, 8, QLatin1Char('0'));
}

PasswordSource::FromEnvironment PasswordSource::takeFromEnvironment()
{
    FromEnvironment taken;
    char *value = std::getenv(environmentVariable);
    if (!value)
        return taken;
    const size_t length = std::strlen(value);
    // An empty value is most likely a variable that expanded to nothing in a
    // script: it is taken as not set rather than sent as an empty login.
    if (length == 0)
        taken.setButEmpty = true;
    else
        taken.password = QString::fromLocal8Bit(value, static_cast<qsizetype>(length));
    // Where the process keeps its environment from its start, the value stays
    // readable (/proc/PID/environ) after unsetenv(): overwritten first.
    ::explicit_bzero(value, length);
    ::unsetenv(environmentVariable);
    return taken;
}
