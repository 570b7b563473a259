// SPDX-License-Identifier: MIT
#include "ui/DialogUnits.h"

#include <QApplication>
#include <QFontMetrics>

#include <algorithm>

namespace {

// Rounds units * base / divisor to the nearest pixel, halves away from zero.
int scale(int units, int base, int divisor)
{
    const long long product = static_cast<long long>(units) * base;
    const long long half = divisor / 2;
    return static_cast<int>(product >= 0 ? (product + half) / divisor : (product - half) / divisor);
}

} // namespace

DialogUnits::DialogUnits(const QFont &font)
{
    // The average width is taken over the 52 Latin letters, rounded, the way
    // dialog layouts have always measured it.
    const QFontMetrics metrics(font);
    const int letters = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    averageCharWidth = std::max(1, (letters / 26 + 1) / 2);
    charHeight = std::max(1, metrics.height());
}

DialogUnits::DialogUnits(int baseWidth, int baseHeight)
    : averageCharWidth(std::max(1, baseWidth)), charHeight(std::max(1, baseHeight))
{
}

QFont DialogUnits::dialogFont()
{
    return QApplication::font();
}

int DialogUnits::toPixelsX(int units) const
{
    return scale(units, averageCharWidth, 4);
}

int DialogUnits::toPixelsY(int units) const
{
    return scale(units, charHeight, 8);
}

QSize DialogUnits::size(int width, int height) const
{
    return {toPixelsX(width), toPixelsY(height)};
}

QRect DialogUnits::rect(int x, int y, int width, int height) const
{
    return {QPoint(toPixelsX(x), toPixelsY(y)), size(width, height)};
}
