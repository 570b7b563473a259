// SPDX-License-Identifier: MIT
#include "cli/TerminalPrompt.h"

#include "channel/TextId.h"
#include "channel/TextTable.h"
#include "cli/Interruption.h"

#include <cerrno>
#include <cstdio>
#include <string>

#include <unistd.h>

namespace {

void writeToStandardError(const QByteArray &text)
{
    std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stderr);
    std::fflush(stderr);
}

// One line from standard input, without its line end. None on a read error,
// or at the end of input before anything was read.
std::optional<std::string> readLine()
{
    std::string line;
    bool any = false;
    for (;;) {
        char c = 0;
        const ssize_t got = ::read(STDIN_FILENO, &c, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            return any ? std::optional(line) : std::nullopt;
        any = true;
        if (c == '\n')
            return line;
        line.push_back(c);
    }
}

} // namespace

bool standardInputIsTerminal()
{
    return ::isatty(STDIN_FILENO) == 1;
}

std::optional<QString> promptForPasswordOnTerminal()
{
    // Echo goes off before the prompt shows, and whatever ends the reading, it
    // comes back on: here, or on the signal thread should a signal end the
    // program meanwhile.
    if (!Interruption::turnEchoOff())
        return std::nullopt;
    writeToStandardError((loadText(TextId::PasswordPrompt) + u' ').toUtf8());
    const std::optional<std::string> line = readLine();
    Interruption::restoreEcho();
    writeToStandardError("\n");
    if (!line)
        return std::nullopt;
    return QString::fromLocal8Bit(line->data(), static_cast<qsizetype>(line->size()));
}
