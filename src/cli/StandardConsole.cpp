// SPDX-License-Identifier: MIT
#include "cli/StandardConsole.h"

#include "cli/DisplayWidth.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>

namespace {
// The stream takes a short text without waiting, now or within `wait`: a
// pipe with room, a terminal whose output is neither stopped (Ctrl+S) nor
// full, a file.
bool takesIt(int fd, std::chrono::milliseconds wait = std::chrono::milliseconds(0))
{
    pollfd ready{fd, POLLOUT, 0};
    return ::poll(&ready, 1, static_cast<int>(wait.count())) == 1 && (ready.revents & POLLOUT) != 0;
}
} // namespace

StandardConsole::StandardConsole(int outputFd, int errorFd, CliTiming waits)
    : exitWriteWait(waits.exitWriteWait), output{outputFd, ::isatty(outputFd) == 1},
      errors{errorFd, ::isatty(errorFd) == 1}
{
}

StandardConsole::~StandardConsole()
{
    delete notices.exchange(nullptr);
}

void StandardConsole::out(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    {
        const std::lock_guard lock(writing);
        // Standard output on the same screen: the live lines make way for it.
        const bool aside = output.terminal && liveRows > 0;
        if (aside)
            writeToError(eraseLiveLines());
        write(output, bytes, Waiting::AsLongAsItTakes);
        if (aside)
            writeToError(liveLinesDrawn());
    }
    writeNoticesLeft();
}

void StandardConsole::err(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    {
        const std::lock_guard lock(writing);
        if (promptHoldsErrors())
            heldBack += bytes;
        else
            writeAboveLiveLines(bytes);
    }
    writeNoticesLeft();
}

std::optional<TerminalSize> StandardConsole::errTerminalSize() const
{
    winsize size{};
    if (!errors.terminal || ::ioctl(errors.fd, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0)
        return std::nullopt;
    return TerminalSize{size.ws_row, size.ws_col};
}

void StandardConsole::setLiveLines(const QStringList &lines)
{
    {
        const std::lock_guard lock(writing);
        live = lines;
        if (!promptHoldsErrors())
            writeAboveLiveLines({});
    }
    writeNoticesLeft();
}

void StandardConsole::beginPrompt(int terminal, const QString &text)
{
    const std::lock_guard lock(writing);
    // Standard error is that terminal when it is the controlling terminal of
    // this process's session, as the prompt's is (/dev/tty).
    promptOnErrorScreen = errors.terminal && ::tcgetsid(errors.fd) == ::getsid(0);
    promptTerminal = terminal;
    if (promptOnErrorScreen)
        writeToError(eraseLiveLines());
    Stream prompt{terminal, true};
    write(prompt, text.toUtf8(), Waiting::AsLongAsItTakes);
}

void StandardConsole::endPrompt()
{
    {
        const std::lock_guard lock(writing);
        if (promptTerminal < 0)
            return;
        Stream prompt{promptTerminal, true};
        write(prompt, "\n", Waiting::AsLongAsItTakes);
        const bool held = promptOnErrorScreen;
        promptTerminal = -1;
        promptOnErrorScreen = false;
        // Right below the prompt's line, which the line end just closed.
        if (held)
            writeAboveLiveLines(pendingNotices(true) + std::exchange(heldBack, QByteArray()));
    }
    writeNoticesLeft();
}

QString StandardConsole::outError() const
{
    const std::lock_guard lock(writing);
    return output.error == 0 ? QString() : QString::fromLocal8Bit(std::strerror(output.error));
}

void StandardConsole::notice(const QString &line)
{
    // Lines that no write has taken yet stay, in order.
    QString *joined = new QString(line);
    QString *before = notices.exchange(nullptr);
    if (before)
        joined->prepend(*before + u'\n');
    delete before;
    delete notices.exchange(joined);
    // Someone is writing, or the stream would keep the thread waiting: the
    // next write takes the notice along.
    const std::unique_lock lock(writing, std::try_to_lock);
    if (!lock.owns_lock() || promptHoldsErrors() || !takesIt(errors.fd))
        return;
    writeAboveLiveLines({}, Waiting::Never);
}

void StandardConsole::writeBeforeExit(const QByteArray &toOutput, const QString &lineToError)
{
    const std::chrono::milliseconds wait = exitWriteWait;
    const std::unique_lock lock(writing, wait);
    if (!lock.owns_lock())
        return;
    if (!toOutput.isEmpty() && takesIt(output.fd, wait))
        write(output, toOutput, Waiting::Never);
    // A prompt on another terminal than standard error's gets its line ended.
    if (promptTerminal >= 0 && !promptOnErrorScreen && takesIt(promptTerminal, wait)) {
        Stream prompt{promptTerminal, true};
        write(prompt, "\n", Waiting::Never);
    }
    if (!takesIt(errors.fd, wait))
        return;
    const QByteArray erased = eraseLiveLines();
    const QByteArray notes = pendingNotices(!erased.isEmpty());
    writeToError(erased + notes + (erased.isEmpty() && notes.isEmpty() ? "\n" : "") + lineToError.toUtf8() + '\n',
                 Waiting::Never);
}

QByteArray StandardConsole::eraseLiveLines()
{
    if (liveRows == 0)
        return {};
    // Back to the first live line, and away with it and all below.
    const QByteArray erase = "\r\x1b[" + QByteArray::number(liveRows) + "A\x1b[J";
    liveRows = 0;
    return erase;
}

QByteArray StandardConsole::liveLinesDrawn()
{
    const std::optional<TerminalSize> size = errTerminalSize();
    if (live.isEmpty() || lineOpen || !size || size->rows < 2)
        return {};
    // The row below them keeps the cursor; a line as wide as the terminal
    // would wrap on some. Either would make a redraw scroll.
    const qsizetype shown = std::min<qsizetype>(live.size(), size->rows - 1);
    QByteArray drawn;
    for (const QString &line : live.mid(live.size() - shown))
        drawn += fittedToWidth(line, size->columns - 1).toUtf8() + '\n';
    liveRows = static_cast<int>(shown);
    return drawn;
}

QByteArray StandardConsole::pendingNotices(bool atLineStart)
{
    const std::unique_ptr<QString> lines(notices.exchange(nullptr));
    if (!lines)
        return {};
    lineOpen = false;
    // Off the line that a Ctrl+C's echo may have begun, unless the live
    // lines were just erased from there.
    return (atLineStart ? QByteArray() : QByteArray("\n")) + lines->toUtf8() + '\n';
}

void StandardConsole::writeAboveLiveLines(const QByteArray &text, Waiting waiting)
{
    const QByteArray erased = eraseLiveLines();
    const QByteArray notes = pendingNotices(!erased.isEmpty());
    if (!text.isEmpty())
        lineOpen = !text.endsWith('\n');
    writeToError(erased + notes + text + liveLinesDrawn(), waiting);
}

void StandardConsole::writeToError(const QByteArray &text, Waiting waiting)
{
    if (!text.isEmpty())
        write(errors, text, waiting);
}

void StandardConsole::writeNoticesLeft()
{
    while (notices.load() != nullptr) {
        const std::lock_guard lock(writing);
        // An open prompt takes them along when it ends.
        if (notices.load() == nullptr || promptHoldsErrors())
            return;
        writeAboveLiveLines({});
    }
}

void StandardConsole::write(Stream &stream, const QByteArray &bytes, Waiting waiting)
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
            if (waiting == Waiting::Never)
                return;
            // A descriptor that someone made non-blocking: wait as a blocking one would.
            pollfd ready{stream.fd, POLLOUT, 0};
            ::poll(&ready, 1, -1);
        } else {
            stream.error = written < 0 ? errno : EIO;
        }
    }
}
