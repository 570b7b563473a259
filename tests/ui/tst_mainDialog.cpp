// SPDX-License-Identifier: MIT
#include "DialogTestSupport.h"
#include "channel/TextId.h"
#include "FakeDeviceOperations.h"
#include "ModalDriver.h"
#include "WaitObserver.h"

#include "support/TestTiming.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <chrono>
#include <thread>

// Drives the main dialog with a fake in place of the device operations and checks its controls,
// row selection, held password, keyboard handling and the rule that one operation runs at a time.
// Showing the dialog starts a scan on a worker, so most tests show it, wait until it is idle and
// only then touch rows or buttons. The fake supplies the rows and records scans, updates and LED
// calls; an observer logs when the wait dialog opens and closes. Two tests leave this order on
// purpose, one by serving only some of the events, the other by deleting the dialog while its
// worker is blocked.
class TestMainDialog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void enablingRule_data();
    void enablingRule();
    void scanThatEndsAtOnceOpensThenClosesWait();
    void lowestSelectedRowWins_data();
    void lowestSelectedRowWins();
    void listChangeForgetsPassword_data();
    void listChangeForgetsPassword();
    void oneOperationAtATime_data();
    void oneOperationAtATime();
    void enterAndEscape_data();
    void enterAndEscape();
    void keyboardOnly();
    void destroyedWhileWorkerWaitsForGui();

private:
    // Lives as long as the test object, so the same timing applies to every test function.
    ScopedFastTiming fastTiming;
};

namespace {

// On exactly when the list holds rows. A selection is not needed: enablingRule selects nothing and
// still expects them enabled after a scan that found a device.
const char *const rowDependentControls[] = {"IDC_DEVICE_LIST", "IDC_SELECTED_LABEL", "IDC_CHECK_LED",
                                            "IDC_UPDATE_FIRMWARE"};
const char *const alwaysEnabledControls[] = {"IDCANCEL", "IDC_RESCAN", "IDC_LIST_LABEL", "IDC_SELECTED_DEVICE"};

QTreeWidget *listOf(CTamselDlg &dialog)
{
    return control<QTreeWidget>(dialog, "IDC_DEVICE_LIST");
}

QString selectedName(CTamselDlg &dialog)
{
    return control<QLineEdit>(dialog, "IDC_SELECTED_DEVICE")->text();
}

// visualItemRect gives viewport coordinates, so the click must be sent to the viewport and not to
// the tree itself. Unlike setSelected, this takes the path of a real mouse click, including what
// the list does with a second click on the same row.
void clickRow(CTamselDlg &dialog, int row)
{
    QTreeWidget *list = listOf(dialog);
    const QRect rect = list->visualItemRect(list->topLevelItem(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
}

} // namespace

void TestMainDialog::enablingRule_data()
{
    QTest::addColumn<int>("rows");
    QTest::newRow("scan found nothing") << 0;
    QTest::newRow("one device") << 1;
    QTest::newRow("three devices") << 3;
}

void TestMainDialog::enablingRule()
{
    QFETCH(int, rows);
    FakeDeviceOperations operations;
    // mid(0, 0) is an empty list, which stands for a scan that found nothing.
    operations.scanRows = threeRows().mid(0, rows);
    CTamselDlg dialog(operations);

    dialog.show();
    // Until the first scan has ended, the list is empty and its controls are off.
    for (const char *name : rowDependentControls)
        QVERIFY2(!control<QWidget>(dialog, name)->isEnabled(), name);

    QVERIFY(waitUntilIdle(dialog));
    QCOMPARE(listOf(dialog)->topLevelItemCount(), rows);
    for (const char *name : rowDependentControls)
        QVERIFY2(control<QWidget>(dialog, name)->isEnabled() == (rows > 0), name);
    for (const char *name : alwaysEnabledControls)
        QVERIFY2(control<QWidget>(dialog, name)->isEnabled(), name);
}

void TestMainDialog::scanThatEndsAtOnceOpensThenClosesWait()
{
    FakeDeviceOperations operations;
    CTamselDlg dialog(operations);
    // Attached before show(), because the scan to be observed starts with it.
    WaitObserver observer(dialog.waitDlg);

    dialog.show();
    // Serve only the worker's list calls, so that it posts both its messages
    // before the GUI thread handles either.
    QElapsedTimer clock;
    // The 20 s limit turns a worker that never ends into a failed check below instead of a test
    // that hangs.
    clock.start();
    while (dialog.workerRunning() && clock.elapsed() < 20000) {
        // Delivers only queued calls addressed to the dialog object. The worker waits for those
        // and could not end without them, while its messages about opening and closing the wait
        // dialog stay in the queue.
        QCoreApplication::sendPostedEvents(&dialog, QEvent::MetaCall);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    QVERIFY(!dialog.workerRunning());
    // The worker is gone and the wait dialog has not opened yet: both messages are still pending,
    // which is the situation this test needs.
    QVERIFY(observer.events.isEmpty());

    QVERIFY(waitUntilIdle(dialog));
    // Handled late, the messages must still take effect in their order. A close that was dropped
    // or came first would leave the wait dialog open for good.
    QCOMPARE(observer.events, QStringList({QStringLiteral("open"), QStringLiteral("close")}));
    QCOMPARE(observer.openings.at(0).title, loadText(TextId::ScanCaption));
    QCOMPARE(observer.openings.at(0).message, shownText(TextId::ScanMessage));
    QVERIFY(!observer.openings.at(0).barVisible);
    QCOMPARE(operations.scans.load(), 1);
}

void TestMainDialog::lowestSelectedRowWins_data()
{
    QTest::addColumn<QList<int>>("selectInOrder");
    QTest::addColumn<int>("expectedRow");
    // Here the winner is the row selected last, in the next case the one selected first. Neither
    // "first selected" nor "last selected" fits both; only the smallest index does: {2, 1} gives 1
    // and {0, 2} gives 0.
    QTest::newRow("upper selected second") << QList<int>{2, 1} << 1;
    QTest::newRow("upper selected first") << QList<int>{0, 2} << 0;
    QTest::newRow("single row") << QList<int>{2} << 2;
    QTest::newRow("nothing selected") << QList<int>{} << -1;
}

void TestMainDialog::lowestSelectedRowWins()
{
    QFETCH(QList<int>, selectInOrder);
    QFETCH(int, expectedRow);
    FakeDeviceOperations operations;
    operations.scanRows = threeRows();
    CTamselDlg dialog(operations);
    dialog.show();
    QVERIFY(waitUntilIdle(dialog));

    for (int row : selectInOrder)
        listOf(dialog)->topLevelItem(row)->setSelected(true);

    // Without a selection the expected values are the empty texts of a default entry, so the same
    // comparisons serve every case.
    const DeviceEntry expected = expectedRow < 0 ? DeviceEntry{} : threeRows().at(expectedRow);
    QCOMPARE(selectedName(dialog), expected.name);
    QCOMPARE(dialog.getSelectedColumn(1), expected.ipAddress);
    QCOMPARE(dialog.getSelectedColumn(3), expected.version);
}

void TestMainDialog::listChangeForgetsPassword_data()
{
    QTest::addColumn<QList<int>>("clicks"); // rows clicked after row 0; -1 is empty space
    QTest::addColumn<QString>("expectedName");
    QTest::addColumn<QString>("expectedPassword");
    QTest::newRow("click into empty space") << QList<int>{-1} << QString() << QString();
    QTest::newRow("another row") << QList<int>{1} << QStringLiteral("Wifly-GSX-B2") << QString();
    // The name is that of row 0 again but the password is gone: it belongs to an unbroken
    // selection, not to a device.
    QTest::newRow("another row and back") << QList<int>{1, 0} << QStringLiteral("Wifly-GSX-A1") << QString();
    // Clicking the selected row again changes nothing in the selection, so the password survives.
    QTest::newRow("same row again") << QList<int>{0} << QStringLiteral("Wifly-GSX-A1") << QStringLiteral("pw");
}

void TestMainDialog::listChangeForgetsPassword()
{
    QFETCH(QList<int>, clicks);
    QFETCH(QString, expectedName);
    QFETCH(QString, expectedPassword);
    FakeDeviceOperations operations;
    operations.scanRows = threeRows();
    CTamselDlg dialog(operations);
    dialog.show();
    QVERIFY(waitUntilIdle(dialog));

    clickRow(dialog, 0);
    QCOMPARE(selectedName(dialog), QStringLiteral("Wifly-GSX-A1"));
    // Set after the first click, since that click itself changes the selection.
    dialog.setDevicePassword(QStringLiteral("pw"));

    QTreeWidget *list = listOf(dialog);
    for (int row : clicks) {
        if (row >= 0) {
            clickRow(dialog, row);
        } else {
            const QRect last = list->visualItemRect(list->topLevelItem(list->topLevelItemCount() - 1));
            // One row height below the last row: with a bottom edge at 59 and rows 20 high, y is
            // 79. The check that follows makes sure no item lies there.
            const QPoint below(last.center().x(), last.bottom() + last.height());
            QVERIFY(!list->itemAt(below));
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, below);
        }
    }
    QCOMPARE(selectedName(dialog), expectedName);
    QCOMPARE(dialog.devicePassword(), expectedPassword);
}

void TestMainDialog::oneOperationAtATime_data()
{
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<int>("expectedScans"); // the opening scan included
    QTest::addColumn<int>("expectedUpdates");
    const QString rescan = QStringLiteral("IDC_RESCAN");
    const QString update = QStringLiteral("IDC_UPDATE_FIRMWARE");
    const QString led = QStringLiteral("IDC_CHECK_LED");
    // One opening scan plus one rescan makes 2; the second click must not add a third.
    QTest::newRow("Rescan twice") << QStringList{rescan, rescan} << 2 << 0;
    QTest::newRow("Rescan, then the row's buttons") << QStringList{rescan, update, led} << 2 << 0;
    // The scan count stays at the opening scan's 1, and the second Update adds nothing to the
    // first.
    QTest::newRow("Update, then Rescan and Update") << QStringList{update, rescan, update} << 1 << 1;
}

void TestMainDialog::oneOperationAtATime()
{
    QFETCH(QStringList, clicks);
    QFETCH(int, expectedScans);
    QFETCH(int, expectedUpdates);
    FakeDeviceOperations operations;
    operations.scanRows = threeRows();
    CTamselDlg dialog(operations);
    ModalDriver driver;
    dialog.show();
    QVERIFY(waitUntilIdle(dialog));
    listOf(dialog)->topLevelItem(0)->setSelected(true);
    // Attached after the opening scan, whose wait dialog would otherwise add a second pair of
    // events.
    WaitObserver observer(dialog.waitDlg);

    // All clicks land before the first operation's wait dialog takes the input.
    for (const QString &name : clicks)
        dialog.findChild<QPushButton *>(name)->click();
    QVERIFY(waitUntilIdle(dialog));

    QCOMPARE(operations.scans.load(), expectedScans);
    QCOMPARE(operations.updates().size(), expectedUpdates);
    QVERIFY(operations.ledCalls.isEmpty());
    // Clicks that come too late are dropped silently, without a message. The single open and close
    // that follows confirms that just one operation ran.
    QVERIFY(driver.messageTexts.isEmpty());
    QCOMPARE(observer.events, QStringList({QStringLiteral("open"), QStringLiteral("close")}));
}

void TestMainDialog::enterAndEscape_data()
{
    QTest::addColumn<QString>("focused");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("keypad");
    QTest::addColumn<int>("expectedResult"); // -1: the dialog stays open
    QTest::newRow("Enter on the list") << QStringLiteral("IDC_DEVICE_LIST") << int(Qt::Key_Return) << false
                                       << int(QDialog::Accepted);
    QTest::newRow("keypad Enter in the edit box")
        << QStringLiteral("IDC_SELECTED_DEVICE") << int(Qt::Key_Enter) << true << int(QDialog::Accepted);
    QTest::newRow("Esc on the list") << QStringLiteral("IDC_DEVICE_LIST") << int(Qt::Key_Escape) << false
                                     << int(QDialog::Rejected);
    QTest::newRow("Esc on Exit") << QStringLiteral("IDCANCEL") << int(Qt::Key_Escape) << false
                                 << int(QDialog::Rejected);
    // A focused button takes Enter for itself, so the dialog must not close; the scan that follows
    // shows that the press arrived.
    QTest::newRow("Enter on Rescan presses it") << QStringLiteral("IDC_RESCAN") << int(Qt::Key_Return) << false
                                                << -1;
}

void TestMainDialog::enterAndEscape()
{
    QFETCH(QString, focused);
    QFETCH(int, key);
    QFETCH(bool, keypad);
    QFETCH(int, expectedResult);
    FakeDeviceOperations operations;
    operations.scanRows = threeRows();
    CTamselDlg dialog(operations);
    dialog.show();
    QVERIFY(waitUntilIdle(dialog));
    // A fresh QDialog already reports 0, which is Rejected. With -1 as the start value, the Esc
    // cases can pass only if the dialog really set its result.
    dialog.setResult(-1);

    auto *target = dialog.findChild<QWidget *>(focused);
    QVERIFY(target);
    target->setFocus();
    // Asks the dialog for its own focus child, which is known even when the window is not active.
    QCOMPARE(dialog.focusWidget(), target);
    QTest::keyClick(target, Qt::Key(key), keypad ? Qt::KeypadModifier : Qt::NoModifier);

    if (expectedResult < 0) {
        QVERIFY(dialog.isVisible());
        QVERIFY(waitUntilIdle(dialog));
        // The opening scan and the one started by Enter. When the dialog closes instead, the count
        // stays at 1.
        QCOMPARE(operations.scans.load(), 2);
    } else {
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), expectedResult);
        QCOMPARE(operations.scans.load(), 1);
    }
}

void TestMainDialog::keyboardOnly()
{
    FakeDeviceOperations operations;
    operations.scanRows = threeRows();
    CTamselDlg dialog(operations);
    // Without a window manager nothing hands the activation back to the
    // dialog when a wait dialog closes; a desktop does that.
    const auto activateAfterWait = [&dialog] {
        // The wait comes first because an open wait dialog holds the input; activating the main
        // dialog before it closes would not last.
        if (!waitUntilIdle(dialog))
            return false;
        dialog.activateWindow();
        return QTest::qWaitForWindowActive(&dialog);
    };
    dialog.show();
    QVERIFY(activateAfterWait());
    // Keys go where the keyboard focus is, as a user's would.
    const auto press = [](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // focusWidget() is null while no window of the program is active, so activateAfterWait has
        // to succeed before the next key is sent.
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    };
    const auto focused = [] {
        QWidget *widget = QApplication::focusWidget();
        return widget ? widget->objectName() : QString();
    };
    QCOMPARE(focused(), QStringLiteral("IDCANCEL"));

    press(Qt::Key_Tab);
    QCOMPARE(focused(), QStringLiteral("IDC_RESCAN"));
    press(Qt::Key_Space);
    QVERIFY(activateAfterWait());
    QCOMPARE(operations.scans.load(), 2);

    // Into the list: Space selects the first row, Down moves to the second.
    QCOMPARE(focused(), QStringLiteral("IDC_RESCAN"));
    press(Qt::Key_Tab);
    QCOMPARE(focused(), QStringLiteral("IDC_CHECK_LED"));
    press(Qt::Key_Tab);
    QCOMPARE(focused(), QStringLiteral("IDC_DEVICE_LIST"));
    press(Qt::Key_Space);
    QCOMPARE(selectedName(dialog), QStringLiteral("Wifly-GSX-A1"));
    press(Qt::Key_Down);
    QCOMPARE(selectedName(dialog), QStringLiteral("Wifly-GSX-B2"));

    // Back to "Check LED"; its wait dialog ends by itself.
    press(Qt::Key_Tab, Qt::ShiftModifier);
    QCOMPARE(focused(), QStringLiteral("IDC_CHECK_LED"));
    // Presses the focused button instead of closing the dialog. Both toggles are done when the
    // call returns, since the check runs on this thread.
    press(Qt::Key_Return);
    QCOMPARE(operations.ledCalls.size(), 2);
    // The address of the second row, reached with Down: leaving the list by Tab must not change
    // the selection.
    QCOMPARE(operations.ledCalls.at(0).ip, QStringLiteral("127.0.4.3"));
    QVERIFY(activateAfterWait());

    // On past the list and the box to "Update firmware".
    QCOMPARE(focused(), QStringLiteral("IDC_CHECK_LED"));
    press(Qt::Key_Tab);
    press(Qt::Key_Tab);
    QCOMPARE(focused(), QStringLiteral("IDC_SELECTED_DEVICE"));
    press(Qt::Key_Tab);
    QCOMPARE(focused(), QStringLiteral("IDC_UPDATE_FIRMWARE"));
    press(Qt::Key_Space);
    // No key follows, so the dialog need not be activated again.
    QVERIFY(waitUntilIdle(dialog));
    QCOMPARE(operations.updates().size(), 1);
    QCOMPARE(operations.updates().at(0).ip, QStringLiteral("127.0.4.3"));
    // None of the keys used on the way, Return included, may have closed the dialog.
    QVERIFY(dialog.isVisible());
}

void TestMainDialog::destroyedWhileWorkerWaitsForGui()
{
    using namespace std::chrono_literals;
    FakeDeviceOperations operations;
    // Written by the worker and read on this thread, hence atomic. Being declared before the
    // dialog is created, they outlive its worker, which refers to them through the lambda.
    std::atomic<int> guiCalls{0};
    std::atomic<bool> scanReturned{false};
    // A scan that keeps asking the GUI thread for work for a while.
    operations.duringScan = [&](OperationOwner &owner) {
        // 500 ms against the 100 ms slept below: the scan still has calls to make when the dialog
        // is deleted.
        const auto end = std::chrono::steady_clock::now() + 500ms;
        while (std::chrono::steady_clock::now() < end) {
            owner.setProgressPosition(1);
            owner.fillDeviceList(threeRows());
            // Counts completed rounds only, so it stays 0 while the first round is blocked.
            ++guiCalls;
        }
        scanReturned = true;
    };
    // On the heap, so that the test decides the moment of destruction.
    auto *dialog = new CTamselDlg(operations);
    QCOMPARE(mainDialog, dialog);
    dialog->show();

    // Without an event loop the worker blocks in its first call to the GUI.
    std::this_thread::sleep_for(100ms);
    QVERIFY(dialog->workerRunning());
    QCOMPARE(guiCalls.load(), 0);

    // The destructor must release the blocked call and then wait for the worker. Waiting alone
    // would deadlock, as the worker waits for this very thread; not waiting would leave it using a
    // deleted dialog.
    delete dialog;
    // Checked without any pause: the scan must have returned before the delete was over.
    QVERIFY(scanReturned);
    QCOMPARE(mainDialog, nullptr);
}

QTEST_MAIN(TestMainDialog)
#include "tst_mainDialog.moc"
