// SPDX-License-Identifier: MIT
#include "cli/AlignedColumns.h"

#include "cli/DisplayWidth.h"

#include <algorithm>

// Pads cells by display width, not character count: measure() collects each column's maximum,
// which line() then reads.
void AlignedColumns::measure(const QStringList &row)
{
    // A shorter row must not drop columns already measured.
    widths.resize(std::max(widths.size(), row.size()), 0);
    for (qsizetype column = 0; column < row.size(); ++column)
        widths[column] = std::max(widths[column], displayWidth(row.at(column)));
}

QString AlignedColumns::line(const QStringList &row) const
{
    QString line;
    for (qsizetype column = 0; column < row.size(); ++column) {
        const QString &cell = row.at(column);
        // Column width 5 and cell width 3 give 4 blanks; value() yields 0 for a column never
        // measured.
        line += cell + QString(std::max(2, widths.value(column) + 2 - displayWidth(cell)), u' ');
    }
    // This also strips a last cell's own trailing blanks, and empty last cells.
    while (line.endsWith(u' '))
        line.chop(1);
    return line + u'\n';
}

QString alignedColumns(const QList<QStringList> &rows)
{
    AlignedColumns columns;
    for (const QStringList &row : rows)
        columns.measure(row);
    QString text;
    for (const QStringList &row : rows)
        text += columns.line(row);
    return text;
}
