// SPDX-License-Identifier: MIT
#include "cli/Interruption.h"

#include "channel/TextId.h"
#include "channel/TextTable.h"
#include "cli/ExitStatus.h"
#include "cli/ProgramName.h"
#include "cli/StandardConsole.h"

#include <csignal>
#include <mutex>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <termios.h>
#include <unistd.h>

namespace {
std::atomic<bool> stopping{false};
std::atomic<bool> graceful{false};
std::atomic<int> stopSignal{0};

// The terminal's settings from before the prompt turned echo off. They live
// here rather than on the prompt's stack, because the signal thread may need
// them at any moment; the mutex keeps it from reading them half written.
std::mutex terminalGuard;
termios savedTerminal{};
int promptTerminal = -1;
bool echoIsOff = false;
// A byte in this pipe gives the open prompt up; both ends non-blocking.
int promptWake[2] = {-1, -1};

std::mutex finalDocumentGuard;
std::function<QByteArray()> finalDocument;

StandardConsole *console = nullptr;

int statusOf(int signal)
{
    return signal == SIGTERM ? ExitStatus::Terminated : ExitStatus::Interrupted;
}

[[noreturn]] void endAtOnce(int signal)
{
    // Held up to the exit: the run cannot take its final document back meanwhile.
    const std::lock_guard lock(finalDocumentGuard);
    const QByteArray document = finalDocument ? finalDocument() : QByteArray();
    console->writeBeforeExit(document, loadText(signal == SIGTERM ? TextId::EndedByTerminate : TextId::EndedByInterrupt)
                                     .arg(programNameText()));
    ::_exit(statusOf(signal));
}

// The signals arrive here, on a thread of their own, and nowhere else: a
// worker blocked in a device's reply wait never sees EINTR.
void waitForSignals(sigset_t handledSignals)
{
    for (;;) {
        int signal = 0;
        if (::sigwait(&handledSignals, &signal) != 0)
            continue;
        {
            const std::lock_guard lock(terminalGuard);
            if (echoIsOff) {
                // The prompt is open: what was typed so far is dropped and
                // never reaches a device, whatever the mode. Dropped while
                // echo is still off, keys not yet taken in included, so that
                // none of it shows once echo is back.
                ::tcflush(promptTerminal, TCIFLUSH);
                ::tcsetattr(promptTerminal, TCSANOW, &savedTerminal);
                echoIsOff = false;
                // Once updates run, the prompt gives up and the stop goes on
                // below: the devices under way finish.
                if (!graceful.load() || promptWake[1] < 0)
                    endAtOnce(signal);
                const char wake = 1;
                static_cast<void>(::write(promptWake[1], &wake, 1));
            }
        }
        int none = 0;
        if (graceful.load() && stopSignal.compare_exchange_strong(none, signal)) {
            // The stop first: telling of it must not hold it up.
            stopping.store(true);
            console->notice(loadText(signal == SIGTERM ? TextId::StoppingOnTerminate : TextId::StoppingOnInterrupt)
                                .arg(programNameText()));
            continue;
        }
        endAtOnce(signal);
    }
}
} // namespace

namespace Interruption {

void install(StandardConsole &output)
{
    console = &output;
    if (::pipe2(promptWake, O_CLOEXEC | O_NONBLOCK) != 0)
        promptWake[0] = promptWake[1] = -1;
    // A closed pipe is a write that fails, never the end of the run: the
    // devices under way carry on, and the report's loss shows in the status.
    std::signal(SIGPIPE, SIG_IGN);
    // Blocked before any other thread exists, so every later thread inherits it.
    sigset_t handledSignals;
    sigemptyset(&handledSignals);
    sigaddset(&handledSignals, SIGINT);
    sigaddset(&handledSignals, SIGTERM);
    ::pthread_sigmask(SIG_BLOCK, &handledSignals, nullptr);
    try {
        std::thread(waitForSignals, handledSignals).detach();
    } catch (const std::system_error &) {
        // Without the thread the signals keep their default action: they
        // still end the program, only without the orderly stop.
        ::pthread_sigmask(SIG_UNBLOCK, &handledSignals, nullptr);
    }
}

void setFinalDocument(std::function<QByteArray()> document)
{
    const std::lock_guard lock(finalDocumentGuard);
    finalDocument = std::move(document);
}

void beginGracefulStop()
{
    graceful.store(true);
}

std::atomic<bool> &stopFlag()
{
    return stopping;
}

int stopStatus()
{
    const int signal = stopSignal.load();
    return signal == 0 ? ExitStatus::Interrupted : statusOf(signal);
}

bool turnEchoOff(int terminal)
{
    termios before{};
    if (::isatty(terminal) != 1 || ::tcgetattr(terminal, &before) != 0)
        return false;
    termios silent = before;
    silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    silent.c_lflag |= ICANON;

    const std::lock_guard lock(terminalGuard);
    // A signal that gave an earlier prompt up has nothing to say to this one.
    char stale[16];
    while (promptWake[0] >= 0 && ::read(promptWake[0], stale, sizeof stale) > 0) {
    }
    savedTerminal = before;
    promptTerminal = terminal;
    echoIsOff = true;
    termios now{};
    // Never TCSAFLUSH here or below: it waits for the output to drain, and a
    // stopped terminal would hold the signal thread at this lock.
    // tcsetattr succeeds when any part of the change was made: look again.
    ::tcflush(terminal, TCIFLUSH);
    if (::tcsetattr(terminal, TCSANOW, &silent) != 0 || ::tcgetattr(terminal, &now) != 0
        || (now.c_lflag & ECHO) != 0) {
        ::tcsetattr(terminal, TCSANOW, &savedTerminal);
        echoIsOff = false;
        return false;
    }
    return true;
}

void restoreEcho()
{
    const std::lock_guard lock(terminalGuard);
    if (!echoIsOff)
        return;
    ::tcflush(promptTerminal, TCIFLUSH);
    ::tcsetattr(promptTerminal, TCSANOW, &savedTerminal);
    echoIsOff = false;
}

int promptGivenUpDescriptor()
{
    return promptWake[0];
}

} // namespace Interruption
