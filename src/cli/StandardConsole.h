// SPDX-License-Identifier: MIT
#pragma once

#include "cli/CliTiming.h"
#include "cli/Console.h"

#include <QByteArray>

#include <atomic>
#include <mutex>

#include <unistd.h>

// Standard output and standard error of the process, in UTF-8. Every write is
// checked: a stream that refused one (a full disk, a closed pipe) takes
// nothing more, and the run goes on as if it had. On a terminal it keeps the
// live lines at the bottom of standard error and writes everything else
// above them, the signal thread's notices included.
class StandardConsole : public Console {
public:
    explicit StandardConsole(int outputFd = STDOUT_FILENO, int errorFd = STDERR_FILENO, CliTiming waits = {});
    ~StandardConsole() override;
    StandardConsole(const StandardConsole &) = delete;
    StandardConsole &operator=(const StandardConsole &) = delete;

    void out(const QString &text) override;
    void err(const QString &text) override;
    std::optional<TerminalSize> errTerminalSize() const override;
    void setLiveLines(const QStringList &lines) override;
    void beginPrompt(int terminal, const QString &text) override;
    void endPrompt() override;
    QString outError() const override;

    // For the signal thread, which never waits for a write: a line for
    // standard error, written now when no other write is under way and the
    // stream takes it at once, else by the next write of anyone.
    void notice(const QString &line);
    // The document and line written right before the process ends at once:
    // written when a write under way ends and each stream takes its part within
    // a short wait (CliTiming::exitWriteWait, each), or never.
    void writeBeforeExit(const QByteArray &toOutput, const QString &lineToError);

private:
    struct Stream {
        int fd;
        bool terminal;
        int error = 0; // errno of the write that failed; 0 while all went through
    };
    enum class Waiting { AsLongAsItTakes, Never };

    // The rest, under `writing`.
    // Standard error's text, with the notices that wait, above the live lines.
    void writeAboveLiveLines(const QByteArray &text, Waiting waiting = Waiting::AsLongAsItTakes);
    // An open prompt is on standard error's screen: nothing else goes there.
    bool promptHoldsErrors() const { return promptTerminal >= 0 && promptOnErrorScreen; }
    QByteArray eraseLiveLines();
    QByteArray liveLinesDrawn();
    QByteArray pendingNotices(bool atLineStart);
    void writeToError(const QByteArray &text, Waiting waiting = Waiting::AsLongAsItTakes);
    static void write(Stream &stream, const QByteArray &bytes, Waiting waiting);
    // After a write: a notice that came meanwhile is written now.
    void writeNoticesLeft();

    const std::chrono::milliseconds exitWriteWait;
    mutable std::timed_mutex writing;
    Stream output;
    Stream errors;
    QStringList live;
    int liveRows = 0;      // rows the live lines take on the screen now
    bool lineOpen = false; // standard error's last text did not end its line
    int promptTerminal = -1; // while a prompt is open
    bool promptOnErrorScreen = false;
    QByteArray heldBack;   // for standard error while the prompt holds it
    std::atomic<QString *> notices{nullptr}; // lines not yet written, joined
};
