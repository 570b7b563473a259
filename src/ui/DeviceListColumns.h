// SPDX-License-Identifier: MIT
#pragma once

#include <QStringList>

class QFontMetrics;
class QTreeWidget;

// The columns of the device list. Each keeps its laid-down width as the least
// and grows to show its heading and the widest text a scan puts into it, in
// this run's language and the list's font, so that nothing is cut short.
namespace DeviceListColumns {

// Laid-down pixel widths of the columns, in column order.
QList<int> layoutWidths();

// Per column, the widest text a scan can show there: the name with the widest
// suffix, the widest dotted address, the longest access-mode word, the
// version that an update accepts.
QStringList widestCells(const QFontMetrics &metrics);

// Sets the headings and gives every column room for its heading and for
// `cells`, never less than its laid-down width. Returns the columns' sum.
int fit(QTreeWidget *list, const QStringList &cells);

// Widens the columns whose current rows need more room; never narrows one.
void widenToRows(QTreeWidget *list);

} // namespace DeviceListColumns
