#include "ui/waitDialog.h"

#include "ui/ControlIds.h"
#include "ui/DialogUnits.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>

waitDialog::waitDialog(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("IDD_WAIT"));
    setModal(true);
    setFont(DialogUnits::dialogFont());
    const DialogUnits units(font());
    setFixedSize(units.size(177, 63));

    messageLabel = new QLabel(this);
    messageLabel->setObjectName(QStringLiteral("IDC_WAIT_MESSAGE"));
    messageLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    messageLabel->setWordWrap(true);
    messageLabel->setTextFormat(Qt::PlainText);
    messageLabel->setGeometry(units.rect(8, 17, 163, 20));

    progressBar = new QProgressBar(this);
    progressBar->setObjectName(QStringLiteral("IDC_WAIT_PROGRESS"));
    progressBar->setRange(0, 100);
    progressBar->setTextVisible(false);
    progressBar->setGeometry(units.rect(19, 41, 137, 14));

    // Placeholders of the layout; an operation always replaces them.
    setWindowTitle(QStringLiteral("Dialog"));
    messageLabel->setText(QStringLiteral("Static"));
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
    progressBar->setValue(0);
    progressBar->setVisible(showProgress == 1);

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
