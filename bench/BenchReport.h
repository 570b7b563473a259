// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

// How a benchmark reports: one "name: value" line per figure on standard
// output, and an end with status 1 when a run did not go as its figures assume.
void figure(const QByteArray &name, double value, int decimals = 1);
void note(const QByteArray &name, const QString &text);
[[noreturn]] void fail(const QString &why);

// Names the benchmark in front of what fail() prints.
void setBenchName(const char *name);
