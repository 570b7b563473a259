// SPDX-License-Identifier: MIT
#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <chrono>
#include <string>

#include <sys/types.h>

// A program on a pseudo-terminal of its own, as started from an interactive
// shell: the terminal is its standard input, output and error and its
// controlling terminal. The test holds the terminal's other end and keeps the
// terminal open after the program ended, to look at what it left behind.
class TerminalProcess {
public:
    TerminalProcess() = default;
    ~TerminalProcess(); // a program still running is killed
    TerminalProcess(const TerminalProcess &) = delete;
    TerminalProcess &operator=(const TerminalProcess &) = delete;

    // errorFile: standard error goes there instead (2>FILE); the terminal
    // stays the controlling one.
    bool start(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment,
               const QString &errorFile = {});

    // What the program wrote to the terminal, with what the terminal echoed.
    const std::string &output() const { return written; }
    // Waits until the output from position `from` on holds text; false when
    // the program ended or the patience ran out first.
    bool waitForOutput(const std::string &text, size_t from = 0);

    // Bytes as if typed on the keyboard (a Ctrl+C is "\x03").
    void type(const std::string &keys);
    void signal(int number);
    // The exit status; -1 when the program did not exit by itself within the
    // patience (it is then killed) or was ended by a signal.
    int finish();

    bool echoIsOn() const;
    // Typed bytes that nobody read. Switches the terminal to non-canonical
    // input, so call it last.
    std::string unreadInput();

    static constexpr std::chrono::seconds patience{60};

private:
    void readOutput(int waitMs);
    bool reap(bool wait);

    int master = -1;
    int slave = -1;
    pid_t child = -1;
    int status = -1;
    std::string written;
};
