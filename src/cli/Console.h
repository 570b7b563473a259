// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

struct TerminalSize {
    int rows = 0;
    int columns = 0;
};

// Where the program's texts go, and the only way to the terminal. Every call
// may come from any thread; each text is written whole.
class Console {
public:
    virtual ~Console() = default;
    virtual void out(const QString &text) = 0; // results: standard output
    virtual void err(const QString &text) = 0; // progress and notes: standard error
    // The size of standard error's terminal as it is now (a window can change
    // it at any time); none when standard error is no terminal or it tells
    // none: then progress keeps no live lines there.
    virtual std::optional<TerminalSize> errTerminalSize() const = 0;
    // Lines kept at the bottom of standard error's terminal and redrawn in
    // place; whatever else is written appears above them. Empty: none. They
    // should fit the terminal's size: what does not is cut, so that they never
    // scroll.
    virtual void setLiveLines(const QStringList &lines) = 0;
    // A password prompt, written on `terminal` (the controlling terminal's
    // descriptor). Until endPrompt(), nothing else is written on that
    // terminal and the live lines are away: what comes for it meanwhile waits.
    virtual void beginPrompt(int terminal, const QString &text) = 0;
    // The answer was read, or the prompt given up: the line after the answer
    // (which echoed nothing), then what waited.
    virtual void endPrompt() = 0;
    // Why standard output did not take all that was written to it (the
    // system's words); empty while it did.
    virtual QString outError() const = 0;
};
