// SPDX-License-Identifier: MIT
#include "ui/MessageBox.h"

#include "channel/TextTable.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>
#include <QWidget>

namespace {

// The frontmost window: the open modal dialog (the main dialog itself runs
// modally), else the visible main window.
QWidget *messageOwner()
{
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

void runMessageBox(int textNumber)
{
    // The texts keep CR LF line breaks; a label breaks lines at LF.
    QString text = loadText(textNumber);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QMessageBox box(QMessageBox::Warning, loadText(TextId::ProgramTitle), text, QMessageBox::Ok, messageOwner());
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace

void showMessage(int textNumber)
{
    QCoreApplication *application = QCoreApplication::instance();
    if (!qobject_cast<QApplication *>(application))
        return;
    // Blocking hand-over only from another thread: on the GUI thread itself it
    // would wait for its own event loop forever.
    if (QThread::currentThread() == application->thread()) {
        runMessageBox(textNumber);
        return;
    }
    QMetaObject::invokeMethod(
        application, [textNumber] { runMessageBox(textNumber); }, Qt::BlockingQueuedConnection);
}
