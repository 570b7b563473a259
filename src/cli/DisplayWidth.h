// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringView>

// How many terminal columns a text takes: a wide (East Asian Wide or
// Fullwidth) character two, a combining mark none, the C library's UTF-8
// tables say which, whatever the locale of the run.
int displayWidth(QStringView text);

// The text cut to at most `columns` columns, never inside a character.
QString fittedToWidth(QStringView text, int columns);
