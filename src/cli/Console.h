// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// Where the program's texts go. Every call may come from any thread; each
// text is written whole.
class Console {
public:
    virtual ~Console() = default;
    virtual void out(const QString &text) = 0; // results: standard output
    virtual void err(const QString &text) = 0; // progress and notes: standard error
    // Standard error is a terminal: progress may redraw its lines.
    virtual bool errIsTerminal() const = 0;
    // Why standard output did not take all that was written to it (the
    // system's words); empty while it did.
    virtual QString outError() const = 0;
};
