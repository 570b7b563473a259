// SPDX-License-Identifier: MIT
#include "cli/StandardConsole.h"

#include <cstdio>
#include <mutex>

#include <unistd.h>

namespace {
std::mutex writing;

void write(std::FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    const std::lock_guard lock(writing);
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    std::fflush(stream);
}
} // namespace

void StandardConsole::out(const QString &text)
{
    write(stdout, text);
}

void StandardConsole::err(const QString &text)
{
    write(stderr, text);
}

bool StandardConsole::errIsTerminal() const
{
    return ::isatty(STDERR_FILENO) == 1;
}
