// SPDX-License-Identifier: MIT
#include "ui/MessageBox.h"

#include "channel/TextTable.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>
#include <QWidget>

QWidget *messageOwner()
{
    // The main dialog itself runs modally: it is the modal widget unless a
    // wait or password dialog is open above it.
    if (QWidget *modal = QApplication::activeModalWidget())
        return modal;
    const QString mainTitle = loadText(TextId::ProgramTitle);
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (window->isVisible() && window->windowTitle() == mainTitle)
            return window;
    }
    return QApplication::activeWindow();
}

QString messageText(int textNumber)
{
    // The texts keep CR LF line breaks; a label breaks lines at LF.
    return loadText(textNumber).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

void showMessageText(const QString &text)
{
    QMessageBox box(QMessageBox::Warning, loadText(TextId::ProgramTitle), text, QMessageBox::Ok, messageOwner());
    box.setTextFormat(Qt::PlainText);
    box.exec();
}


void showMessage(int textNumber)
{
    QCoreApplication *application = QCoreApplication::instance();
    if (!qobject_cast<QApplication *>(application))
        return;
    // Blocking hand-over only from another thread: on the GUI thread itself it
    // would wait for its own event loop forever.
    if (QThread::currentThread() == application->thread()) {
        showMessageText(messageText(textNumber));
        return;
    }
    QMetaObject::invokeMethod(
        application, [textNumber] { showMessageText(messageText(textNumber)); }, Qt::BlockingQueuedConnection);
}
