// SPDX-License-Identifier: MIT
#pragma once

#include <QList>

class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QWidget;

// The controls of the main dialog, created, named and placed in layout order,
// which is also the Tab order.
struct MainDialogControls {
    // Gives `dialog` its font and fixed size and creates the controls in it.
    explicit MainDialogControls(QDialog *dialog);

    // The controls that are enabled only while the list has rows.
    QList<QWidget *> rowDependent() const;

    QPushButton *exitButton;
    QLabel *listLabel;
    QPushButton *rescanButton;
    QPushButton *checkLedButton;
    QTreeWidget *deviceList;
    QLabel *selectedLabel;
    QLineEdit *selectedDeviceEdit;
    QPushButton *updateFirmwareButton;
};
