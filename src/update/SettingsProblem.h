// SPDX-License-Identifier: MIT
#pragma once

#include "channel/TextTable.h"

#include <QString>
#include <QStringList>

// Something the settings reader found, kept apart from its wording so that it
// is shown in the language of the run: where it is, a numbered text, and the
// words that text names. It never holds a value from a file, nor a word that
// the reader did not know (an unknown key may be a wrapped password).
struct SettingsProblem {
    QString path;          // empty: about no file in particular
    int line = 0;          // 0: about the file as a whole
    int textNumber = 0;
    QStringList arguments; // %1, %2, ... of the text

    // "path:line: text", "path: text", or the text alone.
    QString describe(TextLanguage language) const;

    bool operator==(const SettingsProblem &) const = default;
};
