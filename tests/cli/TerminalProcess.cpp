// SPDX-License-Identifier: MIT
#include "TerminalProcess.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

namespace {
using Clock = std::chrono::steady_clock;

// Rounds down to whole milliseconds, so 0.9 ms left already counts as 0. A passed deadline also
// gives 0: poll would take a negative timeout as a wait without end.
int millisecondsUntil(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::max<long long>(left, 0));
}

// Strings for execve, made before fork: the child of a threaded test runs
// nothing but system calls.
struct CStrings {
    explicit CStrings(const QStringList &texts)
    {
        for (const QString &text : texts)
            storage.push_back(text.toStdString());
        // A second loop, because storage may move its strings while it grows, and a pointer taken
        // earlier would then dangle. The closing null ends the array for execve.
        for (std::string &text : storage)
            pointers.push_back(text.data());
        pointers.push_back(nullptr);
    }
    std::vector<std::string> storage;
    std::vector<char *> pointers;
};
} // namespace

TerminalProcess::~TerminalProcess()
{
    // Only a child not yet reaped is killed: once waitpid has collected it, its process id may
    // belong to another process. The blocking reap after the kill leaves no zombie.
    if (child > 0 && status == -1 && !reap(false)) {
        ::kill(child, SIGKILL);
        reap(true);
    }
    for (const int fd : {master, slave}) {
        if (fd >= 0)
            ::close(fd);
    }
}

// True means that the fork succeeded, not that the program runs: when the terminal setup or execve
// fails in the child, that shows later as exit status 127.
bool TerminalProcess::start(const QString &program, const QStringList &arguments,
                            const QProcessEnvironment &environment, const QString &errorFile)
{
    CStrings argv(QStringList{program} + arguments);
    CStrings envp(environment.toStringList());
    const std::string errorPath = errorFile.toStdString();
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
        return false;
    child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        ::close(master);
        const int terminal = ::dup(slave); // login_tty closes the descriptor it is given
        if (terminal < 0 || ::login_tty(terminal) != 0)
            ::_exit(127);
        ::close(slave);
        // Comes after login_tty, which puts the terminal on descriptors 0 to 2 and would undo an
        // earlier redirection.
        if (!errorPath.empty()) {
            const int log = ::open(errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (log < 0 || ::dup2(log, STDERR_FILENO) < 0)
                ::_exit(127);
            ::close(log);
        }
        ::execve(argv.pointers.front(), argv.pointers.data(), envp.pointers.data());
        ::_exit(127);
    }
    return true;
}

void TerminalProcess::readOutput(int waitMs)
{
    // The parent's own open slave keeps the master from reporting a hangup once the child is gone;
    // poll then simply times out.
    pollfd ready{master, POLLIN, 0};
    if (::poll(&ready, 1, waitMs) <= 0)
        return;
    char buffer[4096];
    const ssize_t got = ::read(master, buffer, sizeof buffer);
    if (got > 0)
        written.append(buffer, static_cast<size_t>(got));
}

// True once nothing is left to wait for, also when no child was started. In status, -1 stands for
// not yet reaped, -2 for ended by a signal, and 0 or more is the exit status.
bool TerminalProcess::reap(bool wait)
{
    if (status != -1 || child <= 0)
        return true;
    int raw = 0;
    const pid_t ended = ::waitpid(child, &raw, wait ? 0 : WNOHANG);
    if (ended != child)
        return false;
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -2;
    return true;
}

bool TerminalProcess::waitForOutput(const std::string &text, size_t from)
{
    const auto deadline = Clock::now() + patience;
    for (;;) {
        if (written.find(text, std::min(from, written.size())) != std::string::npos)
            return true;
        // Checked before reading: only a read that began after the end and brought nothing shows
        // that the output is drained.
        const bool ended = reap(false);
        const size_t before = written.size();
        readOutput(std::min(millisecondsUntil(deadline), 100));
        if ((ended && written.size() == before) || millisecondsUntil(deadline) == 0)
            return written.find(text, std::min(from, written.size())) != std::string::npos;
    }
}

void TerminalProcess::type(const std::string &keys)
{
    const ssize_t sent = ::write(master, keys.data(), keys.size());
    static_cast<void>(sent);
}

void TerminalProcess::signal(int number)
{
    ::kill(child, number);
}

int TerminalProcess::finish()
{
    const auto deadline = Clock::now() + patience;
    while (!reap(false)) {
        if (millisecondsUntil(deadline) == 0) {
            ::kill(child, SIGKILL);
            reap(true);
            return -1;
        }
        readOutput(100); // a program whose output nobody reads could block on it
    }
    // Takes up, without waiting, output written between the last read and the exit.
    readOutput(0);
    return status < 0 ? -1 : status;
}

bool TerminalProcess::echoIsOn() const
{
    termios settings{};
    return ::tcgetattr(slave, &settings) == 0 && (settings.c_lflag & ECHO) != 0;
}

std::string TerminalProcess::unreadInput()
{
    // A line not yet ended is held back in canonical mode; without it, every
    // byte in the input queue can be read.
    termios raw{};
    if (::tcgetattr(slave, &raw) != 0)
        return {};
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    // With both at 0, read returns 0 at once on an empty queue, which ends the loop below instead
    // of blocking it.
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(slave, TCSANOW, &raw);
    std::string unread;
    char buffer[256];
    ssize_t got = 0;
    while ((got = ::read(slave, buffer, sizeof buffer)) > 0)
        unread.append(buffer, static_cast<size_t>(got));
    return unread;
}
