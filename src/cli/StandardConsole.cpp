// SPDX-License-Identifier: MIT
#include "cli/StandardConsole.h"

#include <cerrno>
#include <cstring>

#include <poll.h>

StandardConsole::StandardConsole(int outputFd, int errorFd) : output{outputFd}, errors{errorFd} {}

void StandardConsole::out(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    const std::lock_guard lock(writing);
    write(output, bytes);
}

void StandardConsole::err(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    const std::lock_guard lock(writing);
    write(errors, bytes);
}

bool StandardConsole::errIsTerminal() const
{
    return ::isatty(errors.fd) == 1;
}

QString StandardConsole::outError() const
{
    const std::lock_guard lock(writing);
    return output.error == 0 ? QString() : QString::fromLocal8Bit(std::strerror(output.error));
}

void StandardConsole::write(Stream &stream, const QByteArray &bytes)
{
    // After a failed write the rest would make no sense without what was lost.
    qsizetype done = 0;
    while (stream.error == 0 && done < bytes.size()) {
        const ssize_t written = ::write(stream.fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (written > 0) {
            done += written;
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // A descriptor that someone made non-blocking: wait as a blocking one would.
            pollfd ready{stream.fd, POLLOUT, 0};
            ::poll(&ready, 1, -1);
        } else {
            stream.error = written < 0 ? errno : EIO;
        }
    }
}
