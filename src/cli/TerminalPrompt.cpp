// SPDX-License-Identifier: MIT
#include "cli/TerminalPrompt.h"

#include "channel/TextId.h"
#include "channel/TextTable.h"
#include "cli/Interruption.h"

#include <cstdio>
#include <string>

#include <termios.h>
#include <unistd.h>

bool standardInputIsTerminal()
{
    return ::isatty(STDIN_FILENO) == 1;
}

std::optional<QString> promptForPasswordOnTerminal()
{
    if (!standardInputIsTerminal())
        return std::nullopt;
    termios saved{};
    if (::tcgetattr(STDIN_FILENO, &saved) != 0)
        return std::nullopt;
    termios silent = saved;
    silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    silent.c_lflag |= ICANON;

    const QByteArray prompt = (loadText(TextId::PasswordPrompt) + u' ').toUtf8();
    std::fwrite(prompt.constData(), 1, static_cast<size_t>(prompt.size()), stderr);
    std::fflush(stderr);

    // A Ctrl+C while echo is off must not leave the terminal silent.
    Interruption::restoreTerminalOnSignal(&saved);
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent);
    std::string line;
    int c = 0;
    bool any = false;
    while ((c = std::getchar()) != EOF) {
        any = true;
        if (c == '\n')
            break;
        line.push_back(static_cast<char>(c));
    }
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    Interruption::restoreTerminalOnSignal(nullptr);
    std::fputs("\n", stderr);
    std::fflush(stderr);
    if (!any)
        return std::nullopt;
    return QString::fromLocal8Bit(line.data(), static_cast<qsizetype>(line.size()));
}
