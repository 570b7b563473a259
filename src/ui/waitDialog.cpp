// SPDX-License-Identifier: MIT
#include "ui/waitDialog.h"

#include "ui/ControlIds.h"
#include "ui/DialogUnits.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>

#include <algorithm>

waitDialog::waitDialog(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    identifyControl(this, "IDD_WAIT", IDD_WAIT);
    setModal(true);
    setFont(DialogUnits::dialogFont());

    messageLabel = new QLabel(this);
    identifyControl(messageLabel, "IDC_WAIT_MESSAGE", IDC_WAIT_MESSAGE);
    messageLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    messageLabel->setWordWrap(true);
    messageLabel->setTextFormat(Qt::PlainText);

    progressBar = new QProgressBar(this);
    identifyControl(progressBar, "IDC_WAIT_PROGRESS", IDC_WAIT_PROGRESS);
    progressBar->setRange(0, 100);
    progressBar->setTextVisible(false);

    // Placeholders of the layout; an operation always replaces them.
    setWindowTitle(QStringLiteral("Dialog"));
    messageLabel->setText(QStringLiteral("Static"));
    placeControls();
}

void waitDialog::placeControls()
{
    // The label is two and a half lines of the dialog font high. Glyphs from
    // a fallback font (Japanese texts) can need taller lines; then the label,
    // and the box with it, grow by what is missing so no line is clipped.
    const DialogUnits units(font());
    const QRect labelRect = units.rect(8, 17, 163, 20);
    const int missing = std::max(0, messageLabel->heightForWidth(labelRect.width()) - labelRect.height());
    messageLabel->setGeometry(labelRect.adjusted(0, 0, 0, missing));
    progressBar->setGeometry(units.rect(19, 41, 137, 14).translated(0, missing));
    setFixedSize(units.size(177, 63) + QSize(0, missing));
}

int waitDialog::exec()
{
    if (!caption.isEmpty())
        setWindowTitle(caption);
    if (!message.isEmpty()) {
        QString shown = message;
        shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        messageLabel->setText(shown);
    }
    placeControls();
    progressBar->setValue(0);
    progressBar->setVisible(showProgress == 1);
    // A screen reader announces the bar by the operation's title, its value
    // comes with the bar itself.
    progressBar->setAccessibleName(windowTitle());

    open = true;
    const int result = QDialog::exec();
    open = false;
    return result;
}

void waitDialog::endWait()
{
    if (open)
        done(0);
}

void waitDialog::setPosition(int position)
{
    if (open)
        progressBar->setValue(position);
}

bool waitDialog::isOpen() const
{
    return open;
}

void waitDialog::reject()
{
    // Only the operation that opened the box ends it.
}

void waitDialog::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Enter:
    case Qt::Key_Return:
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

void waitDialog::closeEvent(QCloseEvent *event)
{
    event->ignore();
}
