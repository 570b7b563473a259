// SPDX-License-Identifier: MIT
#include "DialogTestSupport.h"
#include "channel/TextId.h"
#include "FakeDeviceOperations.h"

#include "ui/passwordDialog.h"
#include "ui/waitDialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

// Opens the wait box and the password dialog with exec() and acts on them from a zero-delay timer,
// since exec() blocks the test until the dialog ends. The wait box has to withstand keys and close
// requests and end through endWait() alone. The password dialog is judged by the password stored
// in the main dialog, which OK replaces and Esc leaves as it was. What the callbacks see goes into
// local variables that are checked after exec() returns, because a failed check inside a lambda
// would leave only the lambda.
class TestWaitAndPasswordDialogs : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void waitIgnoresTheUser_data();
    void waitIgnoresTheUser();
    void waitEndAndPositionWhileClosedHaveNoEffect();
    void waitShowsBarOnlyForOne_data();
    void waitShowsBarOnlyForOne();
    void waitMessageFits_data();
    void waitMessageFits();
    void passwordDialogStores_data();
    void passwordDialogStores();
};

namespace {

// Runs `whileOpen` once the box is open, then ends it; returns exec's result.
int runWaitDialog(waitDialog &box, const std::function<void()> &whileOpen)
{
    // Queued now, but run only once exec() has started its event loop. Without endWait() after the
    // callback, exec() would not return.
    QTimer::singleShot(0, &box, [&box, whileOpen] {
        whileOpen();
        box.endWait();
    });
    return box.exec();
}

// Null if the box has no label of that name.
QLabel *messageLabel(waitDialog &box)
{
    return box.findChild<QLabel *>(QStringLiteral("IDC_WAIT_MESSAGE"));
}

} // namespace

void TestWaitAndPasswordDialogs::waitIgnoresTheUser_data()
{
    QTest::addColumn<int>("key"); // 0: a close request instead of a key
    QTest::newRow("Esc") << int(Qt::Key_Escape);
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter);
    QTest::newRow("close request") << 0;
}

void TestWaitAndPasswordDialogs::waitIgnoresTheUser()
{
    QFETCH(int, key);
    waitDialog box;
    box.caption = QStringLiteral("busy");
    bool stillOpen = false;
    const int result = runWaitDialog(box, [&] {
        if (key)
            QTest::keyClick(&box, Qt::Key(key));
        else
            box.close();
        // Lets anything that the key or the close request has queued take effect before the state
        // is read.
        QCoreApplication::processEvents();
        stillOpen = box.isVisible() && box.isOpen();
    });
    QVERIFY(stillOpen);
    // What exec() returns after endWait(). The callback has already shown that the box was still
    // open before that call.
    QCOMPARE(result, 0);
    QVERIFY(!box.isVisible());
}

void TestWaitAndPasswordDialogs::waitEndAndPositionWhileClosedHaveNoEffect()
{
    waitDialog box;
    box.showProgress = 1;
    box.endWait();
    box.setPosition(70);
    // Only excludes 70: the value before the first opening is not laid down here. From the opening
    // on it is, and the bar has to start at 0.
    QVERIFY(box.progressBar->value() != 70);

    bool openedAndVisible = false;
    int barAtOpen = -1;
    int barAfterMove = -1;
    runWaitDialog(box, [&] {
        openedAndVisible = box.isVisible() && box.isOpen();
        barAtOpen = box.progressBar->value();
        box.setPosition(70);
        barAfterMove = box.progressBar->value();
    });
    QVERIFY(openedAndVisible); // the early end did not carry over to this opening
    QCOMPARE(barAtOpen, 0);
    QCOMPARE(barAfterMove, 70);

    // The box is closed again, so the bar must keep the 70 it was given while open.
    box.setPosition(20);
    QCOMPARE(box.progressBar->value(), 70);
    box.endWait(); // a second end after closing is harmless
    QVERIFY(!box.isOpen());
}

void TestWaitAndPasswordDialogs::waitShowsBarOnlyForOne_data()
{
    QTest::addColumn<int>("showProgress");
    QTest::addColumn<bool>("barShown");
    QTest::newRow("0") << 0 << false;
    QTest::newRow("1") << 1 << true;
    // 2 and -1 show that the number is not taken as a plain true or false: only exactly 1 shows
    // the bar.
    QTest::newRow("2") << 2 << false;
    QTest::newRow("-1") << -1 << false;
}

void TestWaitAndPasswordDialogs::waitShowsBarOnlyForOne()
{
    QFETCH(int, showProgress);
    QFETCH(bool, barShown);
    waitDialog box;
    box.caption = loadText(TextId::UpdateCaption);
    box.message = loadText(TextId::UpdateMessage);
    box.showProgress = showProgress;
    // Starts as the opposite of the expected value, so the test fails if the callback did not run.
    bool barVisible = !barShown;
    QString title;
    QString message;
    runWaitDialog(box, [&] {
        barVisible = box.progressBar->isVisible();
        title = box.windowTitle();
        message = messageLabel(box)->text();
    });
    QCOMPARE(barVisible, barShown);
    QCOMPARE(title, loadText(TextId::UpdateCaption));
    QCOMPARE(message, shownText(TextId::UpdateMessage));
}

void TestWaitAndPasswordDialogs::waitMessageFits_data()
{
    QTest::addColumn<QString>("message");
    // Each text is tried in both languages, since their lengths and glyph widths differ. The rows
    // are named like "173 English".
    for (int number : {173, 253}) {
        QTest::addRow("%d English", number) << loadText(number, TextLanguage::English);
        QTest::addRow("%d Japanese", number) << loadText(number, TextLanguage::Japanese);
    }
}

void TestWaitAndPasswordDialogs::waitMessageFits()
{
    QFETCH(QString, message);
    waitDialog box;
    box.message = message;
    int neededHeight = 0;
    int lineHeight = 0;
    QRect labelRect;
    runWaitDialog(box, [&] {
        QLabel *label = messageLabel(box);
        // The height that the text needs when wrapped at the label's real width. It is measured
        // while the box is open, when the layout has given the label its final size.
        neededHeight = label->heightForWidth(label->width());
        lineHeight = label->fontMetrics().height();
        labelRect = label->geometry();
    });
    QVERIFY2(neededHeight <= labelRect.height(),
             qPrintable(QStringLiteral("needs %1 px, has %2").arg(neededHeight).arg(labelRect.height())));
    // Catches a lost line break, which could leave a single line that fits easily and would pass
    // the check above.
    QVERIFY(neededHeight >= 2 * lineHeight); // both lines are there
    // A label large enough for its text would still be cut off if it reached past the edge of the
    // box.
    QVERIFY(QRect(QPoint(0, 0), box.size()).contains(labelRect));
}

void TestWaitAndPasswordDialogs::passwordDialogStores_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("finish"); // "OK button", "Enter" or "Esc"
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("expectedResult");
    QTest::newRow("OK stores the text") << QStringLiteral("s3cr et") << QStringLiteral("OK button")
                                        << QStringLiteral("s3cr et") << int(QDialog::Accepted);
    QTest::newRow("Enter is OK") << QStringLiteral("pw") << QStringLiteral("Enter") << QStringLiteral("pw")
                                 << int(QDialog::Accepted);
    QTest::newRow("OK with an empty box stores empty")
        << QString() << QStringLiteral("OK button") << QString() << int(QDialog::Accepted);
    // Expects "before", the password set ahead of the dialog, so the typed "pw" must be dropped.
    QTest::newRow("Esc stores nothing") << QStringLiteral("pw") << QStringLiteral("Esc")
                                        << QStringLiteral("before") << int(QDialog::Rejected);
}

void TestWaitAndPasswordDialogs::passwordDialogStores()
{
    QFETCH(QString, typed);
    QFETCH(QString, finish);
    QFETCH(QString, expected);
    QFETCH(int, expectedResult);
    FakeDeviceOperations operations;
    CTamselDlg main(operations); // never shown: no scan runs
    // The password dialog is given no reference to a main dialog, and the result is read from
    // `main`, so the global pointer must lead to this instance.
    QCOMPARE(mainDialog, &main);
    // Not empty, so that storing an empty password can be told from storing nothing: the first
    // leaves "", the second "before".
    main.setDevicePassword(QStringLiteral("before"));

    passwordDialog dialog;
    auto *edit = control<QLineEdit>(dialog, "IDC_PASSWORD");
    auto *ok = control<QPushButton>(dialog, "IDOK");
    QString shownWhileTyping;
    // Has to be queued before exec(), which blocks until one of these actions ends the dialog.
    QTimer::singleShot(0, &dialog, [&] {
        QTest::keyClicks(edit, typed);
        shownWhileTyping = edit->displayText();
        // A finish other than "OK button" is a key pressed in the edit field: Escape for "Esc",
        // Return for the rest.
        if (finish == QLatin1String("OK button"))
            QTest::mouseClick(ok, Qt::LeftButton);
        else
            QTest::keyClick(edit, finish == QLatin1String("Esc") ? Qt::Key_Escape : Qt::Key_Return);
    });
    QCOMPARE(dialog.exec(), expectedResult);

    QCOMPARE(main.devicePassword(), expected);
    // Only mask characters are shown, one per typed character.
    QCOMPARE(shownWhileTyping.size(), typed.size());
    // Skipped for the empty row, since every string contains the empty string and the check would
    // fail.
    if (!typed.isEmpty())
        QVERIFY(!shownWhileTyping.contains(typed));
}

QTEST_MAIN(TestWaitAndPasswordDialogs)
#include "tst_waitAndPasswordDialogs.moc"
