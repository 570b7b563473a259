// SPDX-License-Identifier: MIT
#pragma once

#include "cli/Console.h"

#include <mutex>

#include <unistd.h>

// Standard output and standard error of the process, in UTF-8. Every write is
// checked: a stream that refused one (a full disk, a closed pipe) takes
// nothing more, and the run goes on as if it had.
class StandardConsole : public Console {
public:
    explicit StandardConsole(int outputFd = STDOUT_FILENO, int errorFd = STDERR_FILENO);

    void out(const QString &text) override;
    void err(const QString &text) override;
    bool errIsTerminal() const override;
    QString outError() const override;

private:
    struct Stream {
        int fd;
        int error = 0; // errno of the write that failed; 0 while all went through
    };

    static void write(Stream &stream, const QByteArray &bytes);

    mutable std::mutex writing;
    Stream output;
    Stream errors;
};
