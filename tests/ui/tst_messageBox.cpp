// SPDX-License-Identifier: MIT
#include "channel/TextTable.h"
#include "ui/AppIcon.h"
#include "ui/MessageBox.h"

#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <thread>

namespace {

// What a message box looked like when it opened; the probe then presses OK.
struct SeenBox {
    // Stays false when no box ever opened. The other fields then still hold their defaults, so the
    // tests check this one first.
    bool seen = false;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QList<QMessageBox::StandardButton> buttons;
    QWidget *parent = nullptr;
    bool modal = false;
    QThread *thread = nullptr;
    // Recorded only for a probe that was given a worker flag; otherwise it stays false.
    bool workerStillWaiting = false;
};

// Watches for the next message box on the GUI thread, records it and closes it.
class MessageBoxProbe : public QObject {
public:
    // showMessage() blocks the test while its box is open, so the probe must exist before the
    // call. Its 10 ms timer keeps firing inside the box's own event loop. Pass no flag when no
    // worker thread takes part.
    explicit MessageBoxProbe(const std::atomic<bool> *workerReturned = nullptr) : returned(workerReturned)
    {
        connect(&poll, &QTimer::timeout, this, &MessageBoxProbe::check);
        poll.start(10);
    }
    SeenBox box;

private:
    // Copies what the tests need before the click, because the click ends the box. Polling stops
    // at the first box found, so one probe answers one box; a second would stay open.
    void check()
    {
        QMessageBox *open = nullptr;
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (auto *candidate = qobject_cast<QMessageBox *>(window); candidate && candidate->isVisible())
                open = candidate;
        }
        if (!open)
            return;
        poll.stop();
        box.seen = true;
        box.title = open->windowTitle();
        box.text = open->text();
        box.icon = open->icon();
        for (QAbstractButton *button : open->buttons())
            box.buttons << open->standardButton(button);
        box.parent = open->parentWidget();
        box.modal = open->isModal();
        box.thread = open->thread();
        // Has to be read before the click below, which is what lets the worker go on. Without a
        // flag the null pointer short-circuits to false.
        box.workerStillWaiting = returned && !returned->load();
        open->button(QMessageBox::Ok)->click();
    }

    QTimer poll;
    // Not owned. The flag must outlive the probe.
    const std::atomic<bool> *returned;
};

} // namespace

class MessageBoxTest : public QObject {
    Q_OBJECT

private slots:
    void iconHasEverySize();
    void messageBoxForm_data();
    void messageBoxForm();
    void messageBoxFromWorkerRunsOnGuiThread();
    void messageBoxOwner_data();
    void messageBoxOwner();
};

void MessageBoxTest::iconHasEverySize()
{
    const QIcon icon = appIcon();
    const QList<QSize> sizes = icon.availableSizes();
    // A pixmap check alone would miss an absent size: QIcon scales down from a larger one, for
    // example 24 to 22. The list of available sizes shows that the exact size is there.
    for (int size : {16, 22, 24, 32, 48, 64, 128}) {
        QVERIFY2(sizes.contains(QSize(size, size)), qPrintable(QString::number(size)));
        QCOMPARE(icon.pixmap(size, size).size(), QSize(size, size));
    }
}

void MessageBoxTest::messageBoxForm_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("expectedText");

    QTest::newRow("one line") << int(TextId::SelectDevice) << loadText(TextId::SelectDevice);
    QTest::newRow("CR LF shown as line breaks")
        << int(TextId::UpdateSucceeded) << loadText(TextId::UpdateSucceeded).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // A number without a text still opens a box, with the usual title, icon and button and an
    // empty text.
    QTest::newRow("unknown number") << 999 << QString();
}

void MessageBoxTest::messageBoxForm()
{
    QFETCH(int, number);
    QFETCH(QString, expectedText);

    MessageBoxProbe probe;
    showMessage(number);

    QVERIFY(probe.box.seen);
    QCOMPARE(probe.box.title, loadText(TextId::ProgramTitle));
    QCOMPARE(probe.box.text, expectedText);
    QVERIFY(!probe.box.text.contains(u'\r'));
    QCOMPARE(probe.box.icon, QMessageBox::Warning);
    QCOMPARE(probe.box.buttons, QList<QMessageBox::StandardButton>{QMessageBox::Ok});
    QVERIFY(probe.box.modal);
}

void MessageBoxTest::messageBoxFromWorkerRunsOnGuiThread()
{
    std::atomic<bool> returned{false};
    MessageBoxProbe probe(&returned);
    // The worker sets the flag only after showMessage() returns, so a false flag means that it is
    // still inside the call.
    std::thread worker([&returned] {
        showMessage(TextId::UpdateFailed);
        returned = true;
    });
    // Runs the GUI thread's event loop while it waits. Joining at once would block that loop, and
    // neither the box nor the probe's timer could run.
    QTRY_VERIFY_WITH_TIMEOUT(returned.load(), 30000);
    worker.join();

    QVERIFY(probe.box.seen);
    QCOMPARE(probe.box.thread, QCoreApplication::instance()->thread());
    QVERIFY2(probe.box.workerStillWaiting, "the worker went on before the box was closed");
    QCOMPARE(probe.box.text, loadText(TextId::UpdateFailed).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

void MessageBoxTest::messageBoxOwner_data()
{
    QTest::addColumn<bool>("mainWindowShown");
    QTest::addColumn<bool>("modalDialogOpen");
    QTest::addColumn<QString>("expectedOwner");

    QTest::newRow("modal dialog over the main window") << true << true << QStringLiteral("modal");
    QTest::newRow("main window alone") << true << false << QStringLiteral("main");
    QTest::newRow("no window") << false << false << QString();
}

void MessageBoxTest::messageBoxOwner()
{
    QFETCH(bool, mainWindowShown);
    QFETCH(bool, modalDialogOpen);
    QFETCH(QString, expectedOwner);

    QWidget mainWindow;
    mainWindow.setObjectName(QStringLiteral("main"));
    mainWindow.setWindowTitle(loadText(TextId::ProgramTitle));
    if (mainWindowShown)
        mainWindow.show();
    // A child of mainWindow on the stack: declared after its parent, it is destroyed first and the
    // parent does not delete it again.
    QDialog modal(&mainWindow);
    modal.setObjectName(QStringLiteral("modal"));
    modal.setWindowTitle(loadText(TextId::UpdateCaption));
    if (modalDialogOpen) {
        modal.setModal(true);
        modal.show();
        QTRY_COMPARE(QApplication::activeModalWidget(), &modal);
    }

    MessageBoxProbe probe;
    showMessage(TextId::WrongPassword);

    QVERIFY(probe.box.seen);
    // No parent counts as an empty name, which is what the "no window" row expects. Both possible
    // owners are still alive here, so the recorded pointer can be followed.
    QCOMPARE(probe.box.parent ? probe.box.parent->objectName() : QString(), expectedOwner);
}

QTEST_MAIN(MessageBoxTest)

#include "tst_messageBox.moc"
