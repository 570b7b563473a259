// SPDX-License-Identifier: MIT
#include "DialogTestSupport.h"
#include "channel/TextId.h"
#include "FakeDeviceOperations.h"
#include "ModalDriver.h"
#include "WaitObserver.h"

#include "support/TestTiming.h"
#include "ui/passwordDialog.h"

#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

// The device operations that the main dialog starts: the version gate, the
// update hand-over, the LED check and the dialogs shown on behalf of a worker.
class TestDialogOperations : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs these private slots in the order declared and pairs each X_data with X by name:
    // every row the data slot adds becomes one run of X. A data slot without its exact
    // counterpart's name would feed nothing.
    void versionGate_data();
    void versionGate();
    void longColumnTextsAreRefused_data();
    void longColumnTextsAreRefused();
    void updateEmptiesListAndKeepsName();
    void ledCheck_data();
    void ledCheck();
    void ledAsksPasswordOnceAtButton();
    void passwordAskedFromWorkerOpensOnGuiThread();

private:
    // A member rather than a local, so one instance covers every test function; ledCheck relies on
    // the same timing when it reads the blink time.
    ScopedFastTiming fastTiming;
};

namespace {

QTreeWidget *listOf(CTamselDlg &dialog)
{
    return control<QTreeWidget>(dialog, "IDC_DEVICE_LIST");
}

// click() runs the button's handler before it returns, so what the handler does on this thread can
// be checked at once. Work done by a worker needs waitUntilIdle first. A disabled button ignores
// click().
void press(CTamselDlg &dialog, const char *button)
{
    control<QPushButton>(dialog, button)->click();
}

// Answers a password dialog with `text` and OK.
ModalDriver::Answer typePassword(const QString &text, int *opened, QWidget **parent = nullptr)
{
    // The text is captured by value, the two pointers are not: the counter and the parent variable
    // must outlive the driver that holds this lambda. The tests therefore declare them before the
    // driver.
    return [text, opened, parent](QWidget *modal) {
        auto *dialog = qobject_cast<passwordDialog *>(modal);
        // Only password dialogs are counted and answered; any other modal is reported back as not
        // handled here.
        if (!dialog)
            return false;
        ++*opened;
        // Read before OK is clicked, while the dialog is certain to exist.
        if (parent)
            *parent = dialog->parentWidget();
        QTest::keyClicks(control<QLineEdit>(*dialog, "IDC_PASSWORD"), text);
        control<QPushButton>(*dialog, "IDOK")->click();
        return true;
    };
}

} // namespace

void TestDialogOperations::versionGate_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<int>("expectedMessage"); // 0: the gate passes

    QTest::newRow("updatable version") << QStringLiteral("2.38.3") << true << 0;
    // "2.38.31" begins with "2.38.3", so a comparison of the beginning alone would let it pass.
    // The next two rows show in the same way that the text must match to its end.
    QTest::newRow("one more digit") << QStringLiteral("2.38.31") << true << 136;
    QTest::newRow("trailing blank") << QStringLiteral("2.38.3 ") << true << 136;
    QTest::newRow("last number missing") << QStringLiteral("2.38") << true << 136;
    QTest::newRow("empty version") << QString() << true << 136;
    // The version on offer would pass, but without a selection the gate answers with its own text,
    // 162 instead of 136.
    QTest::newRow("no row selected") << QStringLiteral("2.38.3") << false << 162;
}

void TestDialogOperations::versionGate()
{
    QFETCH(QString, version);
    QFETCH(bool, selected);
    QFETCH(int, expectedMessage);
    FakeDeviceOperations operations;
    // Only the version is replaced. The other columns stay those of a normal row, so a refusal can
    // come from the version or the missing selection only.
    DeviceEntry row = threeRows().at(0);
    row.version = version;
    operations.scanRows = {row};
    operations.ledResults = {7}; // a failed login: no blinking, no wait dialog
    CTamselDlg dialog(operations);
    ModalDriver driver;
    dialog.show();
    QVERIFY(waitUntilIdle(dialog));
    if (selected)
        listOf(dialog)->topLevelItem(0)->setSelected(true);

    // 0 becomes an empty list, 136 a list with that one text. Comparing whole lists also catches a
    // message shown twice.
    const QStringList expectedTexts = expectedMessage ? QStringList{shownText(expectedMessage)} : QStringList{};

    // The LED check passes the same gate.
    press(dialog, "IDC_CHECK_LED");
    QCOMPARE(driver.messageTexts, expectedTexts);
    QCOMPARE(operations.ledCalls.size(), expectedMessage ? 0 : 1);

    // Without this, a refused row would carry the LED check's message into the next comparison:
    // two texts where one is expected.
    driver.messageTexts.clear();
    press(dialog, "IDC_UPDATE_FIRMWARE");
    QCOMPARE(driver.messageTexts, expectedTexts);
    QVERIFY(waitUntilIdle(dialog));
    QCOMPARE(operations.updates().size(), expectedMessage ? 0 : 1);
    // An update that starts empties the list, so 0 rows are left; a refused one leaves the single
    // scanned row in place.
    QCOMPARE(listOf(dialog)->topLevelItemCount(), expectedMessage ? 1 : 0);
}

void TestDialogOperations::longColumnTextsAreRefused_data()
{
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("accessMode");
    QTest::addColumn<bool>("accepted");
    const QString longestIp = QStringLiteral("127.000.004.002");
    // The limits are 15 characters for the address and 31 for the access mode. Each refused row
    // exceeds just one of them, with 16 or 32 characters, so the two checks are proved separately.
    const QString longestMode(31, QLatin1Char('m'));
    QTest::newRow("both at their limit") << longestIp << longestMode << true;
    QTest::newRow("address one too long") << longestIp + QLatin1Char('2') << longestMode << false;
    QTest::newRow("access mode one too long") << longestIp << longestMode + QLatin1Char('m') << false;
}

void TestDialogOperations::longColumnTextsAreRefused()
{
    QFETCH(QString, ip);
    QFETCH(QString, accessMode);
    QFETCH(bool, accepted);
    FakeDeviceOperations operations;
    // The version is one that passes the version gate, which leaves the text lengths as the only
    // reason for a refusal.
    operations.scanRows = {{QStringLiteral("Wifly-GSX-L9"), ip, accessMode, QStringLiteral("2.38.3")}};
    CTamselDlg dialog(operations);
    ModalDriver driver;
    dialog.show();
    QVERIFY(waitUntilIdle(dialog));
    listOf(dialog)->topLevelItem(0)->setSelected(true);

    press(dialog, "IDC_UPDATE_FIRMWARE");
    QVERIFY(waitUntilIdle(dialog));

    // Taken after the worker has ended, so the records no longer change while they are compared.
    const QList<FakeDeviceOperations::UpdateRecord> updates = operations.updates();
    if (accepted) {
        QVERIFY(driver.messageTexts.isEmpty());
        QCOMPARE(updates.size(), 1);
        QCOMPARE(updates.at(0).ip, ip);
        QCOMPARE(updates.at(0).accessMode, accessMode);
    } else {
        // A refusal happens before anything is handed over: no update is recorded, the row stays
        // and the button remains usable for another try.
        QCOMPARE(driver.messageTexts, QStringList{shownText(TextId::UpdateFailed)});
        QVERIFY(updates.isEmpty());
        QCOMPARE(listOf(dialog)->topLevelItemCount(), 1);
        QVERIFY(control<QPushButton>(dialog, "IDC_UPDATE_FIRMWARE")->isEnabled());
    }
}

void TestDialogOperations::updateEmptiesListAndKeepsName()
{
    FakeDeviceOperations operations;
    operations.scanRows = threeRows();
    // Runs inside the update on the worker thread, so both calls reach the dialog from outside the
    // GUI thread.
    operations.duringUpdate = [](OperationOwner &owner) {
        owner.setProgressPosition(30);
        owner.showMessage(TextId::UpdateSucceeded);
    };
    CTamselDlg dialog(operations);
    ModalDriver driver;
    dialog.show();
    QVERIFY(waitUntilIdle(dialog));
    // Attached after the opening scan has ended, so the first opening it records is the update's.
    WaitObserver observer(dialog.waitDlg);
    QSignalSpy positions(dialog.waitDlg.progressBar, &QProgressBar::valueChanged);

    listOf(dialog)->topLevelItem(1)->setSelected(true);
    // Has to follow the selection, because a change of selection forgets the held password.
    dialog.setDevicePassword(QStringLiteral("typed before")); // e.g. at an LED check of this row
    press(dialog, "IDC_UPDATE_FIRMWARE");

    // QCOMPARE and QVERIFY leave only the function they stand in, here the lambda. The caller must
    // therefore ask currentTestFailed() after each call, or the test would carry on after a
    // failure.
    auto checkAfterUpdate = [&] {
        QCOMPARE(listOf(dialog)->topLevelItemCount(), 0);
        for (const char *name : {"IDC_DEVICE_LIST", "IDC_SELECTED_LABEL", "IDC_CHECK_LED", "IDC_UPDATE_FIRMWARE"})
            QVERIFY2(!control<QWidget>(dialog, name)->isEnabled(), name);
        for (const char *name : {"IDC_RESCAN", "IDCANCEL"})
            QVERIFY2(control<QWidget>(dialog, name)->isEnabled(), name);
        QCOMPARE(control<QLineEdit>(dialog, "IDC_SELECTED_DEVICE")->text(), QStringLiteral("Wifly-GSX-B2"));
    };
    // No events have been processed since the click, so this proves that the button's handler
    // itself empties the list and switches the controls. The second call, after the wait, proves
    // that the end of the update does not undo it.
    checkAfterUpdate();
    if (QTest::currentTestFailed())
        return;
    QVERIFY(waitUntilIdle(dialog));
    checkAfterUpdate();
    if (QTest::currentTestFailed())
        return;

    // The list is already empty, yet the record holds the address, access mode and password of the
    // row that was selected at the click: emptying the list must not lose them.
    const QList<FakeDeviceOperations::UpdateRecord> updates = operations.updates();
    QCOMPARE(updates.size(), 1);
    QCOMPARE(updates.at(0).ip, QStringLiteral("127.0.4.3"));
    QCOMPARE(updates.at(0).accessMode, QStringLiteral("Access Point"));
    QCOMPARE(updates.at(0).accessModeValue, AccessMode::AccessPoint);
    QCOMPARE(updates.at(0).password, QStringLiteral("typed before"));
    QVERIFY(updates.at(0).onWorkerThread);
    QCOMPARE(driver.messageTexts, QStringList{shownText(TextId::UpdateSucceeded)});
    QCOMPARE(observer.events, QStringList({QStringLiteral("open"), QStringLiteral("close")}));
    QCOMPARE(observer.openings.at(0).title, loadText(TextId::UpdateCaption));
    QCOMPARE(observer.openings.at(0).message, shownText(TextId::UpdateMessage));
    QVERIFY(observer.openings.at(0).barVisible);
    QCOMPARE(observer.openings.at(0).barValue, 0);
    // valueChanged is emitted only when the value differs from the previous one, so setting a bar
    // that already stands at 0 to 0 adds no entry.
    QList<int> values;
    for (const QList<QVariant> &signal : positions)
        values.append(signal.at(0).toInt());
    QCOMPARE(values, QList<int>({30, 100})); // opened at the 0 the scan's opening left

    // A position set while the box is closed is lost.
    dialog.setProgressPosition(55);
    QCOMPARE(dialog.waitDlg.progressBar->value(), 100);

    // The next update, after a new scan, starts its bar at 0 again.
    press(dialog, "IDC_RESCAN");
    QVERIFY(waitUntilIdle(dialog));
    listOf(dialog)->topLevelItem(0)->setSelected(true);
    press(dialog, "IDC_UPDATE_FIRMWARE");
    QVERIFY(waitUntilIdle(dialog));
    QCOMPARE(operations.updates().size(), 2);
    QCOMPARE(observer.openings.size(), 3); // update, scan, update
    // Index 2 is the second update. The bar stood at 100 after the first one, so a 0 here means
    // that it was set back.
    QCOMPARE(observer.openings.at(2).barValue, 0);
    QVERIFY(!observer.openings.at(1).barVisible);
}

void TestDialogOperations::ledCheck_data()
{
    QTest::addColumn<QList<int>>("results");
    QTest::addColumn<int>("expectedToggles");
    QTest::addColumn<bool>("expectWait");
    // Each number is the result of one toggle, 0 being success. In {0, 4} the wait dialog is
    // already open when the second toggle fails and must still close; in {4} the first one fails,
    // so neither a wait dialog nor a second toggle follows.
    QTest::newRow("both toggles succeed") << QList<int>{0, 0} << 2 << true;
    QTest::newRow("second toggle fails") << QList<int>{0, 4} << 2 << true;
    QTest::newRow("device unreachable at the button") << QList<int>{4} << 1 << false;
}

void TestDialogOperations::ledCheck()
{
    QFETCH(QList<int>, results);
    QFETCH(int, expectedToggles);
    QFETCH(bool, expectWait);
    FakeDeviceOperations operations;
    operations.scanRows = threeRows();
    operations.ledResults = results;
    CTamselDlg dialog(operations);
    dialog.show();
    QVERIFY(waitUntilIdle(dialog));
    WaitObserver observer(dialog.waitDlg);
    listOf(dialog)->topLevelItem(1)->setSelected(true);

    // The check runs on the GUI thread and returns when it is over.
    press(dialog, "IDC_CHECK_LED");

    QCOMPARE(operations.ledCalls.size(), expectedToggles);
    // Row 1 is selected, and both toggles must go to its address; the second comes after the blink
    // time.
    for (const FakeDeviceOperations::LedCall &call : operations.ledCalls)
        QCOMPARE(call.ip, QStringLiteral("127.0.4.3"));
    QVERIFY(!dialog.waitDlg.isOpen());
    // Unlike an update, the LED check leaves the rows and its own button as they were.
    QCOMPARE(listOf(dialog)->topLevelItemCount(), 3);
    QVERIFY(control<QPushButton>(dialog, "IDC_CHECK_LED")->isEnabled());
    if (!expectWait) {
        QVERIFY(observer.events.isEmpty());
        return;
    }
    QCOMPARE(observer.events, QStringList({QStringLiteral("open"), QStringLiteral("close")}));
    QCOMPARE(observer.openings.at(0).title, loadText(TextId::LedCaption));
    QCOMPARE(observer.openings.at(0).message, shownText(TextId::LedMessage));
    QVERIFY(!observer.openings.at(0).barVisible);
    const qint64 blink = timing().ledBlinkTime.count();
    // Both entries exist: every data row that gets this far expects two toggles, and the size was
    // compared above.
    const qint64 gap = operations.ledCalls.at(1).atMs - operations.ledCalls.at(0).atMs;
    // A precise timer never fires early: the LED blinks its full time.
    QVERIFY2(gap >= blink && gap < blink + 15000, qPrintable(QString::number(gap)));
}

void TestDialogOperations::ledAsksPasswordOnceAtButton()
{
    FakeDeviceOperations operations;
    operations.scanRows = threeRows();
    // The fake asks for a password during its LED call, so the first toggle opens the dialog and
    // the second has to find the password already held.
    operations.ledAsksPassword = true;
    CTamselDlg dialog(operations);
    int passwordDialogs = 0;
    ModalDriver driver(typePassword(QStringLiteral("led pw"), &passwordDialogs));
    dialog.show();
    QVERIFY(waitUntilIdle(dialog));
    QTreeWidget *list = listOf(dialog);
    list->topLevelItem(0)->setSelected(true);

    press(dialog, "IDC_CHECK_LED");
    QCOMPARE(passwordDialogs, 1);
    QCOMPARE(operations.ledCalls.size(), 2);
    QCOMPARE(operations.ledCalls.at(0).passwordSeen, QStringLiteral("led pw"));
    QCOMPARE(operations.ledCalls.at(1).passwordSeen, QStringLiteral("led pw"));

    // Selecting another row and returning forgets it: the next check asks again.
    list->clearSelection();
    list->topLevelItem(0)->setSelected(true);
    press(dialog, "IDC_CHECK_LED");
    QCOMPARE(passwordDialogs, 2);
    // Two toggles for each of the two checks.
    QCOMPARE(operations.ledCalls.size(), 4);
}

void TestDialogOperations::passwordAskedFromWorkerOpensOnGuiThread()
{
    FakeDeviceOperations operations;
    operations.scanRows = threeRows();
    // The worker asks for the dialog, but widgets may be used on the GUI thread only, so the
    // request has to cross over and the worker has to wait for the answer.
    operations.duringUpdate = [](OperationOwner &owner) { owner.runPasswordDialog(); };
    CTamselDlg dialog(operations);
    int passwordDialogs = 0;
    QWidget *passwordParent = nullptr;
    ModalDriver driver(typePassword(QStringLiteral("s3cret"), &passwordDialogs, &passwordParent));
    dialog.show();
    QVERIFY(waitUntilIdle(dialog));
    listOf(dialog)->topLevelItem(0)->setSelected(true);

    press(dialog, "IDC_UPDATE_FIRMWARE");
    QVERIFY(waitUntilIdle(dialog));

    QCOMPARE(passwordDialogs, 1);
    QCOMPARE(passwordParent, &dialog.waitDlg); // over the frontmost window
    const QList<FakeDeviceOperations::UpdateRecord> updates = operations.updates();
    QCOMPARE(updates.size(), 1);
    QVERIFY(updates.at(0).onWorkerThread);
    // No password was held when the update started, so this one can only have come from the
    // dialog. The main dialog also keeps it after the update.
    QCOMPARE(updates.at(0).password, QStringLiteral("s3cret"));
    QCOMPARE(dialog.devicePassword(), QStringLiteral("s3cret"));
}

// The Q_OBJECT class is defined in this .cpp, so the code moc generates for it must be included
// after the class.
QTEST_MAIN(TestDialogOperations)
#include "tst_dialogOperations.moc"
