// SPDX-License-Identifier: MIT
#include "BenchReport.h"

#include <cstdio>
#include <cstdlib>

namespace {
// Holds the caller's pointer, not a copy: the text given to setBenchName() must live until the
// last fail(), as a string literal does.
const char *benchName = "bench";
}

void setBenchName(const char *name)
{
    benchName = name;
}

void figure(const QByteArray &name, double value, int decimals)
{
    std::printf("%s: %.*f\n", name.constData(), decimals, value);
    // Without the flush, a piped run would show figures late, after the error text of a later
    // fail().
    std::fflush(stdout);
}

void note(const QByteArray &name, const QString &text)
{
    std::printf("%s: %s\n", name.constData(), qPrintable(text));
    std::fflush(stdout);
}

void fail(const QString &why)
{
    std::fprintf(stderr, "%s: %s\n", benchName, qPrintable(why));
    std::exit(1);
}
