// SPDX-License-Identifier: MIT
#pragma once

#include "cli/Console.h"

// Standard output and standard error of the process, in UTF-8.
class StandardConsole : public Console {
public:
    void out(const QString &text) override;
    void err(const QString &text) override;
    bool errIsTerminal() const override;
};
