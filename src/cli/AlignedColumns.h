// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Rows as text lines whose columns line up on a terminal (DisplayWidth.h), two
// blanks apart; no trailing blanks.
QString alignedColumns(const QList<QStringList> &rows);

// The same in two passes, for rows too many to hold at once: every row is
// measured first, then each is made a line. A cell wider than any measured
// still keeps its two blanks.
class AlignedColumns {
public:
    void measure(const QStringList &row);
    QString line(const QStringList &row) const;

private:
    QList<int> widths;
};
