// SPDX-License-Identifier: MIT
#include "cli/TerminalPrompt.h"

#include "channel/TextId.h"
#include "channel/TextTable.h"
#include "cli/Console.h"
#include "cli/Interruption.h"

#include <QByteArray>
#include <QScopeGuard>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

int openControllingTerminal()
{
    return ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
}

// The longest line a terminal hands over in canonical mode, with its end.
constexpr qsizetype longestLine = 4096;

// One line from the terminal, without its line end, waiting on it and on the
// descriptor by which a signal gives the prompt up. None on a read error, at
// the end of input before anything was read, or when the prompt was given up.
// The caller overwrites the line once it is done with it.
std::optional<QByteArray> readLine(int terminal, int givenUp)
{
    char chunk[256];
    QByteArray line;
    // The last chunk may pass the limit before it is checked: room for it
    // too, so that no reallocation leaves a copy behind.
    line.reserve(longestLine + qsizetype(sizeof chunk));
    const auto wipeChunk = qScopeGuard([&chunk] { ::explicit_bzero(chunk, sizeof chunk); });
    bool any = false;
    for (;;) {
        pollfd waiting[2] = {{givenUp, POLLIN, 0}, {terminal, POLLIN, 0}};
        if (::poll(waiting, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (waiting[0].revents != 0)
            break;
        const ssize_t got = ::read(terminal, chunk, sizeof chunk);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (got < 0)
            break;
        if (got == 0)
            return any ? std::optional(line) : std::nullopt;
        any = true;
        const char *end = static_cast<const char *>(std::memchr(chunk, '\n', static_cast<size_t>(got)));
        line.append(chunk, end ? end - chunk : got);
        if (end)
            return line;
        if (line.size() >= longestLine)
            break;
    }
    line.fill('\0');
    return std::nullopt;
}

} // namespace

bool controllingTerminalAvailable()
{
    const int terminal = openControllingTerminal();
    if (terminal < 0)
        return false;
    ::close(terminal);
    return true;
}

std::optional<QString> promptForPasswordOnTerminal(Console &console)
{
    const int terminal = openControllingTerminal();
    if (terminal < 0)
        return std::nullopt;
    const auto closing = qScopeGuard([terminal] { ::close(terminal); });
    // Echo goes off before the prompt shows, and whatever ends the reading, it
    // comes back on: here, or on the signal thread should a signal come
    // meanwhile.
    if (!Interruption::turnEchoOff(terminal))
        return std::nullopt;
    console.beginPrompt(terminal, loadText(TextId::PasswordPrompt) + u' ');
    std::optional<QByteArray> line = readLine(terminal, Interruption::promptGivenUpDescriptor());
    Interruption::restoreEcho();
    console.endPrompt();
    if (!line)
        return std::nullopt;
    const QString password = QString::fromLocal8Bit(*line);
    line->fill('\0');
    return password;
}
