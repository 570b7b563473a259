// SPDX-License-Identifier: MIT
#include "ui/MainDialogControls.h"

#include "ui/ControlIds.h"
#include "ui/DeviceListColumns.h"
#include "ui/DialogUnits.h"
#include "channel/TextTable.h"

#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <algorithm>

namespace {

QPushButton *makeButton(QWidget *parent, const char *name, int id, int textNumber)
{
    auto *button = new QPushButton(loadText(textNumber), parent);
    identifyControl(button, name, id);
    button->setAutoDefault(false); // no button is the default one
    return button;
}

QLabel *makeLabel(QWidget *parent, const char *name, int id, int textNumber)
{
    auto *label = new QLabel(loadText(textNumber), parent);
    identifyControl(label, name, id);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

// The layout's label widths were made for a narrow font; a wider system font
// would clip the text. A label grows to fit it, but never into the space of
// the control to its right.
void placeLabel(QLabel *label, const QRect &layoutRect, int rightLimit)
{
    QRect rect = layoutRect;
    rect.setWidth(qBound(layoutRect.width(), label->sizeHint().width(), rightLimit - layoutRect.x()));
    label->setGeometry(rect);
}

QTreeWidget *makeDeviceList(QWidget *parent)
{
    auto *list = new QTreeWidget(parent);
    identifyControl(list, "IDC_DEVICE_LIST", IDC_DEVICE_LIST);
    list->setAccessibleName(loadText(TextId::SelectingDeviceGroup));
    list->setRootIsDecorated(false);
    list->setItemsExpandable(false);
    list->setUniformRowHeights(true);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setSortingEnabled(false);
    list->setAllColumnsShowFocus(true);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    list->header()->setStretchLastSection(false);
    list->header()->setSectionsMovable(false);
    // Selected rows stay highlighted when the list loses the focus.
    QPalette palette = list->palette();
    for (const auto role : {QPalette::Highlight, QPalette::HighlightedText})
        palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
    list->setPalette(palette);
    return list;
}

} // namespace

MainDialogControls::MainDialogControls(QDialog *dialog)
{
    dialog->setFont(DialogUnits::dialogFont());
    const DialogUnits units(dialog->font());

    // Created in layout order, which is also the order screen readers list them in.
    exitButton = makeButton(dialog, "IDCANCEL", IDCANCEL, TextId::ExitButton);
    listLabel = makeLabel(dialog, "IDC_LIST_LABEL", IDC_LIST_LABEL, TextId::SelectingDeviceGroup);
    rescanButton = makeButton(dialog, "IDC_RESCAN", IDC_RESCAN, TextId::RescanButton);
    checkLedButton = makeButton(dialog, "IDC_CHECK_LED", IDC_CHECK_LED, TextId::CheckLedButton);
    deviceList = makeDeviceList(dialog);
    selectedLabel = makeLabel(dialog, "IDC_SELECTED_LABEL", IDC_SELECTED_LABEL, TextId::SelectedDeviceLabel);
    selectedDeviceEdit = new QLineEdit(dialog);
    identifyControl(selectedDeviceEdit, "IDC_SELECTED_DEVICE", IDC_SELECTED_DEVICE);
    selectedDeviceEdit->setReadOnly(true);
    selectedDeviceEdit->setAccessibleName(loadText(TextId::SelectedDeviceLabel));
    updateFirmwareButton = makeButton(dialog, "IDC_UPDATE_FIRMWARE", IDC_UPDATE_FIRMWARE, TextId::UpdateCaption);

    // The labels name the widgets below or beside them, also for screen readers.
    listLabel->setBuddy(deviceList);
    selectedLabel->setBuddy(selectedDeviceEdit);

    // Columns wider than laid down (Japanese words, a wide font) widen the
    // list and the dialog by what the list lacks; the buttons at the list's
    // right edge move with it and "Update firmware" stays centred below it.
    QRect listRect = units.rect(15, 30, 194, 61);
    const QStringList widestCells = DeviceListColumns::widestCells(deviceList->fontMetrics());
    const int columnsWidth = DeviceListColumns::fit(deviceList, widestCells);
    const int growth = std::max(0, columnsWidth + 2 * deviceList->frameWidth() - listRect.width());
    listRect.setWidth(listRect.width() + growth);
    const QPoint rightEdge(growth, 0);
    const QPoint centre(growth / 2, 0);

    dialog->setFixedSize(units.size(226, 181) + QSize(growth, 0));
    exitButton->setGeometry(units.rect(168, 149, 40, 14).translated(rightEdge));
    placeLabel(listLabel, units.rect(15, 15, 102, 8), units.toPixelsX(168) + growth);
    rescanButton->setGeometry(units.rect(170, 13, 40, 14).translated(rightEdge));
    checkLedButton->setGeometry(units.rect(168, 101, 40, 14).translated(rightEdge));
    deviceList->setGeometry(listRect);
    placeLabel(selectedLabel, units.rect(17, 103, 49, 9), units.toPixelsX(88));
    selectedDeviceEdit->setGeometry(units.rect(90, 101, 50, 15));
    updateFirmwareButton->setGeometry(units.rect(74, 126, 74, 22).translated(centre));

    QWidget::setTabOrder(exitButton, rescanButton);
    QWidget::setTabOrder(rescanButton, checkLedButton);
    QWidget::setTabOrder(checkLedButton, deviceList);
    QWidget::setTabOrder(deviceList, selectedDeviceEdit);
    QWidget::setTabOrder(selectedDeviceEdit, updateFirmwareButton);
}

QList<QWidget *> MainDialogControls::rowDependent() const
{
    return {deviceList, selectedLabel, checkLedButton, updateFirmwareButton};
}
