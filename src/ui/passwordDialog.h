// SPDX-License-Identifier: MIT
#pragma once

#include <QDialog>
#include <QString>

class QLineEdit;

// Asks for the password of a device's command port. OK stores the typed text
// in the main dialog's remembered password; Esc stores nothing.
class passwordDialog : public QDialog {
    Q_OBJECT

public:
    explicit passwordDialog(QWidget *parent = nullptr);

    // The typed text, read when OK is pressed.
    QString password;

public Q_SLOTS:
    void accept() override;

private:
    QLineEdit *passwordEdit = nullptr;
};
