// SPDX-License-Identifier: MIT
#pragma once

#include <QFont>
#include <QRect>
#include <QSize>

// Converts layout positions in dialog units into pixels. One horizontal unit
// is a quarter of the font's average character width, one vertical unit an
// eighth of its character height.
class DialogUnits {
public:
    explicit DialogUnits(const QFont &font);
    DialogUnits(int baseWidth, int baseHeight);

    // The font used for every dialog: the system's UI font.
    static QFont dialogFont();

    int baseWidth() const { return averageCharWidth; }
    int baseHeight() const { return charHeight; }

    int toPixelsX(int units) const;
    int toPixelsY(int units) const;
    QSize size(int width, int height) const;
    QRect rect(int x, int y, int width, int height) const;

private:
    int averageCharWidth;
    int charHeight;
};
