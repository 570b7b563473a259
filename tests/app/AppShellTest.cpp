#include "app/AppIcon.h"
#include "app/CTamselApp.h"
#include "app/MessageBox.h"
#include "ui/TextTable.h"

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
    bool seen = false;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QList<QMessageBox::StandardButton> buttons;
    QWidget *parent = nullptr;
    bool modal = false;
    QThread *thread = nullptr;
    bool workerStillWaiting = false;
};

// Watches for the next message box on the GUI thread, records it and closes it.
class MessageBoxProbe : public QObject {
public:
    explicit MessageBoxProbe(const std::atomic<bool> *workerReturned = nullptr) : returned(workerReturned)
    {
        connect(&poll, &QTimer::timeout, this, &MessageBoxProbe::check);
        poll.start(10);
    }
    SeenBox box;

private:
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
        box.workerStillWaiting = returned && !returned->load();
        open->button(QMessageBox::Ok)->click();
    }

    QTimer poll;
    const std::atomic<bool> *returned;
};

} // namespace

class AppShellTest : public QObject {
    Q_OBJECT

private slots:
    void applicationIdentity();
    void iconHasEverySize();
    void messageBoxForm_data();
    void messageBoxForm();
    void messageBoxFromWorkerRunsOnGuiThread();
    void messageBoxOwner_data();
    void messageBoxOwner();
    void raiseFindsWindowByTitle();
    void raisePrefersOpenModalBoxWithTheTitle();
    void raiseIgnoresHiddenAndOtherTitles();
};

void AppShellTest::applicationIdentity()
{
    QCOMPARE(QCoreApplication::organizationName(), QStringLiteral("Ondrel"));
    QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("tamsel-firmup"));
    QCOMPARE(QCoreApplication::applicationVersion(), QStringLiteral("1.0.1.0"));
    QVERIFY(!QApplication::windowIcon().isNull());
    // The executable's base name, without directory.
    QCOMPARE(CTamselApp::instanceName(), QStringLiteral("app_shell"));
}

void AppShellTest::iconHasEverySize()
{
    const QIcon icon = appIcon();
    const QList<QSize> sizes = icon.availableSizes();
    for (int size : {16, 22, 24, 32, 48, 64, 128}) {
        QVERIFY2(sizes.contains(QSize(size, size)), qPrintable(QString::number(size)));
        QCOMPARE(icon.pixmap(size, size).size(), QSize(size, size));
    }
}

void AppShellTest::messageBoxForm_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("expectedText");

    QTest::newRow("one line") << 162 << loadText(162);
    QTest::newRow("CR LF shown as line breaks")
        << 249 << loadText(249).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QTest::newRow("unknown number") << 999 << QString();
}

void AppShellTest::messageBoxForm()
{
    QFETCH(int, number);
    QFETCH(QString, expectedText);

    MessageBoxProbe probe;
    showMessage(number);

    QVERIFY(probe.box.seen);
    QCOMPARE(probe.box.title, loadText(186));
    QCOMPARE(probe.box.text, expectedText);
    QVERIFY(!probe.box.text.contains(u'\r'));
    QCOMPARE(probe.box.icon, QMessageBox::Warning);
    QCOMPARE(probe.box.buttons, QList<QMessageBox::StandardButton>{QMessageBox::Ok});
    QVERIFY(probe.box.modal);
}

void AppShellTest::messageBoxFromWorkerRunsOnGuiThread()
{
    std::atomic<bool> returned{false};
    MessageBoxProbe probe(&returned);
    std::thread worker([&returned] {
        showMessage(247);
        returned = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(returned.load(), 30000);
    worker.join();

    QVERIFY(probe.box.seen);
    QCOMPARE(probe.box.thread, QCoreApplication::instance()->thread());
    QVERIFY2(probe.box.workerStillWaiting, "the worker went on before the box was closed");
    QCOMPARE(probe.box.text, loadText(247).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

void AppShellTest::messageBoxOwner_data()
{
    QTest::addColumn<bool>("mainWindowShown");
    QTest::addColumn<bool>("modalDialogOpen");
    QTest::addColumn<QString>("expectedOwner");

    QTest::newRow("modal dialog over the main window") << true << true << QStringLiteral("modal");
    QTest::newRow("main window alone") << true << false << QStringLiteral("main");
    QTest::newRow("no window") << false << false << QString();
}

void AppShellTest::messageBoxOwner()
{
    QFETCH(bool, mainWindowShown);
    QFETCH(bool, modalDialogOpen);
    QFETCH(QString, expectedOwner);

    QWidget mainWindow;
    mainWindow.setObjectName(QStringLiteral("main"));
    mainWindow.setWindowTitle(loadText(186));
    if (mainWindowShown)
        mainWindow.show();
    QDialog modal(&mainWindow);
    modal.setObjectName(QStringLiteral("modal"));
    modal.setWindowTitle(loadText(252));
    if (modalDialogOpen) {
        modal.setModal(true);
        modal.show();
        QTRY_COMPARE(QApplication::activeModalWidget(), &modal);
    }

    MessageBoxProbe probe;
    showMessage(133);

    QVERIFY(probe.box.seen);
    QCOMPARE(probe.box.parent ? probe.box.parent->objectName() : QString(), expectedOwner);
}

void AppShellTest::raiseFindsWindowByTitle()
{
    auto *app = static_cast<CTamselApp *>(QCoreApplication::instance());
    QWidget target;
    target.setWindowTitle(loadText(186));
    target.show();
    QWidget other;
    other.setWindowTitle(QStringLiteral("Other"));
    other.show();
    other.activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), &other);

    app->raiseWindowTitled(loadText(186));
    QTRY_COMPARE(QApplication::activeWindow(), &target);
    QVERIFY(!target.isMinimized());
}

void AppShellTest::raisePrefersOpenModalBoxWithTheTitle()
{
    auto *app = static_cast<CTamselApp *>(QCoreApplication::instance());
    QWidget mainWindow;
    mainWindow.setWindowTitle(loadText(186));
    mainWindow.show();
    QDialog box(&mainWindow);
    box.setWindowTitle(loadText(186));
    box.setModal(true);
    box.show();
    QTRY_COMPARE(QApplication::activeModalWidget(), &box);
    QWidget other;
    other.setWindowTitle(QStringLiteral("Other"));
    other.show();
    other.activateWindow();

    app->raiseWindowTitled(loadText(186));
    QTRY_COMPARE(QApplication::activeWindow(), &box);
}

void AppShellTest::raiseIgnoresHiddenAndOtherTitles()
{
    auto *app = static_cast<CTamselApp *>(QCoreApplication::instance());
    QWidget hidden;
    hidden.setWindowTitle(loadText(186));
    QWidget similar;
    similar.setWindowTitle(loadText(186) + u' ');
    similar.show();
    QWidget current;
    current.setWindowTitle(QStringLiteral("Current"));
    current.show();
    current.activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), &current);

    app->raiseWindowTitled(loadText(186));
    // Let any activation that was wrongly requested arrive before looking.
    QTest::qWait(50);
    QCOMPARE(QApplication::activeWindow(), &current);
    QVERIFY(!hidden.isVisible());
}

int main(int argc, char *argv[])
{
    CTamselApp app(argc, argv);
    AppShellTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "AppShellTest.moc"
