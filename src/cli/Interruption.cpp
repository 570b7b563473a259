// SPDX-License-Identifier: MIT
#include "cli/Interruption.h"

#include "cli/ExitStatus.h"

#include <csignal>
#include <cstdio>
#include <thread>

#include <pthread.h>
#include <unistd.h>

namespace {
std::atomic<bool> stopping{false};
std::atomic<bool> graceful{false};
std::atomic<const termios *> terminalToRestore{nullptr};

void say(const char *text)
{
    std::fputs(text, stderr);
    std::fflush(stderr);
}

// The signals arrive here, on a thread of their own, and nowhere else: a
// worker blocked in a device's reply wait never sees EINTR.
void waitForSignals(sigset_t signals)
{
    for (;;) {
        int signal = 0;
        if (::sigwait(&signals, &signal) != 0)
            continue;
        if (const termios *saved = terminalToRestore.load())
            ::tcsetattr(STDIN_FILENO, TCSANOW, saved);
        if (graceful.load() && !stopping.exchange(true)) {
            say("\ntamsel-firmup-cli: stopping: devices that already took the update command finish, "
                "no further device is started. Press Ctrl+C again to end at once.\n");
            continue;
        }
        say("\ntamsel-firmup-cli: interrupted\n");
        ::_exit(ExitStatus::Interrupted);
    }
}
} // namespace

namespace Interruption {

void install()
{
    // Blocked before any other thread exists, so every later thread inherits it.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    ::pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::thread(waitForSignals, signals).detach();
}

void beginGracefulStop()
{
    graceful.store(true);
}

std::atomic<bool> &stopFlag()
{
    return stopping;
}

void restoreTerminalOnSignal(const termios *saved)
{
    terminalToRestore.store(saved);
}

} // namespace Interruption
