// SPDX-License-Identifier: MIT
#include "ui/DeviceListColumns.h"

#include "channel/TextTable.h"
#include "update/VersionGate.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QStyle>
#include <QStyleOption>
#include <QTreeWidget>

#include <algorithm>

namespace {

constexpr int columnCount = 4;

// The character of `candidates` that is widest in this font.
QChar widestOf(const QFontMetrics &metrics, QStringView candidates)
{
    return *std::max_element(candidates.begin(), candidates.end(), [&metrics](QChar left, QChar right) {
        return metrics.horizontalAdvance(left) < metrics.horizontalAdvance(right);
    });
}

QString widestText(const QFontMetrics &metrics, const QStringList &texts)
{
    return *std::max_element(texts.begin(), texts.end(), [&metrics](const QString &left, const QString &right) {
        return metrics.horizontalAdvance(left) < metrics.horizontalAdvance(right);
    });
}

// The room a cell needs to show `text` whole, as the list's style lays it out.
int cellWidth(const QTreeWidget &list, const QString &text)
{
    QStyleOptionViewItem option;
    option.initFrom(&list);
    option.font = list.font();
    option.fontMetrics = list.fontMetrics();
    option.features = QStyleOptionViewItem::HasDisplay;
    option.text = text;
    option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    return list.style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), &list).width();
}

// The room a header section needs to show `text` whole. (The header's own size
// hint measures in bold, which the list never paints its headings in.)
int headingWidth(const QHeaderView &header, const QString &text)
{
    QStyleOptionHeader option;
    option.initFrom(&header);
    option.orientation = Qt::Horizontal;
    option.state |= QStyle::State_Horizontal;
    option.text = text;
    option.textAlignment = header.defaultAlignment();
    return header.style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), &header).width();
}

} // namespace

QList<int> DeviceListColumns::layoutWidths()
{
    return {85, 90, 100, 60};
}

QStringList DeviceListColumns::widestCells(const QFontMetrics &metrics)
{
    // The name ends in the last byte of the MAC address as two hex digits, in
    // either case.
    const QChar hexDigit = widestOf(metrics, u"0123456789abcdefABCDEF");
    const QString digits(3, widestOf(metrics, u"0123456789"));
    return {
        QStringLiteral("Wifly-GSX-") + QString(2, hexDigit),
        QStringList{digits, digits, digits, digits}.join(u'.'),
        widestText(metrics, {loadText(TextId::Infrastructure), loadText(TextId::AdHoc),
                             loadText(TextId::AccessPoint), loadText(TextId::PassLocked)}),
        updatableVersion(),
    };
}

int DeviceListColumns::fit(QTreeWidget *list, const QStringList &cells)
{
    list->setHeaderLabels({loadText(TextId::DeviceNameColumn), loadText(TextId::IpAddressColumn),
                           loadText(TextId::AccessModeColumn), loadText(TextId::VersionColumn)});
    const QList<int> least = layoutWidths();
    int sum = 0;
    for (int column = 0; column < columnCount; ++column) {
        const int width = std::max({least.at(column), headingWidth(*list->header(), list->headerItem()->text(column)),
                                    cellWidth(*list, cells.value(column))});
        list->setColumnWidth(column, width);
        sum += width;
    }
    return sum;
}

void DeviceListColumns::widenToRows(QTreeWidget *list)
{
    for (int column = 0; column < columnCount; ++column) {
        int width = list->columnWidth(column);
        for (int row = 0; row < list->topLevelItemCount(); ++row)
            width = std::max(width, cellWidth(*list, list->topLevelItem(row)->text(column)));
        list->setColumnWidth(column, width);
    }
}
