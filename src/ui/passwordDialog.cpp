// SPDX-License-Identifier: MIT
#include "ui/passwordDialog.h"

#include "ui/CTamselDlg.h"
#include "ui/ControlIds.h"
#include "ui/DialogUnits.h"
#include "channel/TextTable.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

passwordDialog::passwordDialog(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    identifyControl(this, "IDD_PASSWORD", IDD_PASSWORD);
    setModal(true);
    // The font is set before the units are taken from it, since every size below scales with it.
    // With a base of 8 by 16 pixels, 146 by 73 units become 292 by 146 pixels.
    setFont(DialogUnits::dialogFont());
    const DialogUnits units(font());
    setFixedSize(units.size(146, 73));
    setWindowTitle(loadText(TextId::PasswordCaption));

    auto *okButton = new QPushButton(QStringLiteral("OK"), this);
    identifyControl(okButton, "IDOK", IDOK);
    // As the default button, OK is also pressed by Enter while the password field has the focus.
    okButton->setDefault(true);
    okButton->setGeometry(units.rect(48, 52, 50, 14));
    connect(okButton, &QPushButton::clicked, this, &passwordDialog::accept);

    passwordEdit = new QLineEdit(password, this);
    identifyControl(passwordEdit, "IDC_PASSWORD", IDC_PASSWORD);
    passwordEdit->setEchoMode(QLineEdit::Password);
    passwordEdit->setAccessibleName(loadText(TextId::PasswordPrompt));
    passwordEdit->setGeometry(units.rect(29, 33, 84, 14));

    auto *prompt = new QLabel(loadText(TextId::PasswordPrompt), this);
    identifyControl(prompt, "IDC_PASSWORD_PROMPT", IDC_PASSWORD_PROMPT);
    prompt->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    prompt->setGeometry(units.rect(19, 17, 120, 8));
    prompt->setBuddy(passwordEdit);

    setTabOrder(okButton, passwordEdit);
    // The focus starts on OK, and one Tab leads to the password field.
    okButton->setFocus();
}

void passwordDialog::accept()
{
    // The text is stored before QDialog::accept() ends the dialog, so a caller resuming from
    // exec() finds it in place. Esc goes through reject() and skips this.
    password = passwordEdit->text();
    if (mainDialog)
        mainDialog->setDevicePassword(password);
    QDialog::accept();
}
