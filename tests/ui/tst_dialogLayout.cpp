// SPDX-License-Identifier: MIT
#include "DialogTestSupport.h"
#include "channel/TextId.h"
#include "FakeDeviceOperations.h"

#include "ui/DialogUnits.h"
#include "ui/passwordDialog.h"
#include "ui/waitDialog.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

// Compares the main, password and wait dialogs with a layout laid down in dialog units: places,
// sizes, texts, focus order and accessible names. DialogUnits converts the units to pixels for
// each dialog's own font, so the expected geometry follows the font of the machine. The main
// dialog may be wider than laid down when its columns need room; widthGrowth() measures this, and
// the tests add it to what they expect. Each test builds its own dialogs, with
// FakeDeviceOperations in place of real devices.
class TestDialogLayout : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void dialogUnits_data();
    void dialogUnits();
    void mainDialogControls_data();
    void mainDialogControls();
    void mainDialogWindow();
    void deviceListColumns();
    void columnsShowWholeTexts();
    void accessibleNamesAndBuddies();
    void passwordDialogLayout();
    void waitDialogLayout();
};

namespace {

using Rect = QList<int>; // x, y, width, height in dialog units

// Names of the widgets that Tab reaches, in order, starting with `first` itself. Widgets without
// tab focus, such as plain labels, are passed over. The result is shorter than `count` when the
// chain holds fewer, which makes the caller's comparison fail.
QStringList focusChain(QWidget *first, int count)
{
    QStringList names;
    QWidget *widget = first;
    while (names.size() < count) {
        if (widget->focusPolicy() & Qt::TabFocus)
            names.append(widget->objectName());
        widget = widget->nextInFocusChain();
        // The focus chain is a ring: without this stop, a ring with fewer than `count` tab stops
        // would be walked forever.
        if (widget == first)
            break;
    }
    return names;
}

// True for a window with a title but no close, minimise or maximise button and no system menu.
// CustomizeWindowHint has to be set too, as it is what turns off the default title bar hints.
bool titleOnly(const QWidget &window)
{
    const Qt::WindowFlags flags = window.windowFlags();
    return (flags & Qt::CustomizeWindowHint) && (flags & Qt::WindowTitleHint)
        && !(flags & (Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint
                      | Qt::WindowSystemMenuHint));
}

// `units` must hold four entries, since at() does not allow an index past the end.
QRect unitRect(const QWidget &dialog, const Rect &units)
{
    return DialogUnits(dialog.font()).rect(units.at(0), units.at(1), units.at(2), units.at(3));
}

// Pixels by which the main dialog is wider than laid down, for wide columns.
int widthGrowth(const QWidget &dialog)
{
    // 226 is the laid-down width in units, the same figure that mainDialogWindow() uses. With a
    // base width of 6 it is 339 pixels, so a dialog 359 pixels wide has grown by 20.
    return dialog.width() - DialogUnits(dialog.font()).toPixelsX(226);
}

// In pixels, not dialog units: they are compared directly with columnWidth(). They are lower
// bounds in general and exact widths when all texts fit.
const int layoutColumnWidths[] = {85, 90, 100, 60};

// What a header section or a cell needs to show `text` without eliding it:
// the style keeps a margin on either side of the text.
int headingRoom(const QTreeWidget &list, const QString &text)
{
    return list.fontMetrics().horizontalAdvance(text) + 2 * list.style()->pixelMetric(QStyle::PM_HeaderMargin);
}

int cellRoom(const QTreeWidget &list, const QString &text)
{
    // Item views draw text one pixel inside the focus frame margin, on both sides. A margin of 2
    // thus makes 3 per side, and a text of 80 pixels needs 86.
    const int textMargin = list.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &list) + 1;
    return list.fontMetrics().horizontalAdvance(text) + 2 * textMargin;
}

// A widget as a screen reader meets it: its name, and the label that names it.
void checkAccessible(QWidget *widget, const QString &name, QLabel *label)
{
    // A failed check here returns from this helper alone; the calling test goes on until it asks
    // currentTestFailed().
    QVERIFY(widget && label);
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
    QVERIFY(accessible);
    QCOMPARE(accessible->text(QAccessible::Name), name);
    QCOMPARE(label->buddy(), widget);
    // Qt's accessible lists report no relations at all; their name is enough.
    if (qobject_cast<QAbstractItemView *>(widget))
        return;
    // The size is compared first because first() needs a list that is not empty.
    const auto labelledBy = accessible->relations(QAccessible::Label);
    QCOMPARE(labelledBy.size(), 1);
    QCOMPARE(labelledBy.first().first->object(), label);
}

} // namespace

void TestDialogLayout::initTestCase()
{
    // ctest runs this test once with LANGUAGE=en and once with LANGUAGE=ja.
    const bool japaneseWanted = qEnvironmentVariable("LANGUAGE").startsWith(QStringLiteral("ja"));
    // An unset LANGUAGE reads as an empty string and so expects a language other than Japanese. A
    // failure here keeps the other tests from running, as their texts would be in the wrong
    // language.
    QCOMPARE(runLanguage() == TextLanguage::Japanese, japaneseWanted);
}

void TestDialogLayout::dialogUnits_data()
{
    QTest::addColumn<int>("baseWidth");
    QTest::addColumn<int>("baseHeight");
    QTest::addColumn<Rect>("units");
    QTest::addColumn<QRect>("pixels");
    // x = units * baseWidth / 4, y = units * baseHeight / 8, rounded half up
    QTest::newRow("device list, 6x13 font") << 6 << 13 << Rect{15, 30, 194, 61} << QRect(23, 49, 291, 99);
    // Divides without remainder: 168 * 7 / 4 = 294, 149 * 16 / 8 = 298, 40 * 7 / 4 = 70 and 14 *
    // 16 / 8 = 28.
    QTest::newRow("Exit, 7x16 font") << 7 << 16 << Rect{168, 149, 40, 14} << QRect(294, 298, 70, 28);
    // Both directions of rounding: 1.25 and 1.375 go down to 1, while 3.75 goes up to 4 and 6.875
    // to 7.
    QTest::newRow("fractions round to nearest") << 5 << 11 << Rect{1, 1, 3, 5} << QRect(1, 1, 4, 7);
    // 1.5 becomes 2 and 4.5 becomes 5. Width and height are rounded on their own, not as the
    // distance between rounded edges: the right edge at 4 units is 6 pixels, which less the left
    // edge of 2 would give 4, not 5.
    QTest::newRow("halves round up") << 6 << 12 << Rect{1, 1, 3, 3} << QRect(2, 2, 5, 5);
    QTest::newRow("origin") << 8 << 17 << Rect{0, 0, 0, 0} << QRect(0, 0, 0, 0);
}

void TestDialogLayout::dialogUnits()
{
    QFETCH(int, baseWidth);
    QFETCH(int, baseHeight);
    QFETCH(Rect, units);
    QFETCH(QRect, pixels);
    const DialogUnits converter(baseWidth, baseHeight);
    QCOMPARE(converter.rect(units.at(0), units.at(1), units.at(2), units.at(3)), pixels);
}

void TestDialogLayout::mainDialogControls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("id");
    // 0 for the list and the edit field, which have no fixed text; the number is read for buttons
    // and labels alone.
    QTest::addColumn<int>("textNumber");
    QTest::addColumn<Rect>("units");
    // When wide columns widen the list, the controls at its right edge move by
    // the whole growth and "Update firmware", centred below it, by half.
    QTest::addColumn<int>("shiftPerHalf");
    QTest::newRow("Exit") << QStringLiteral("IDCANCEL") << 2 << 230 << Rect{168, 149, 40, 14} << 2;
    QTest::newRow("list label") << QStringLiteral("IDC_LIST_LABEL") << 1063 << 224 << Rect{15, 15, 102, 8} << 0;
    QTest::newRow("Rescan") << QStringLiteral("IDC_RESCAN") << 1047 << 225 << Rect{170, 13, 40, 14} << 2;
    QTest::newRow("Check LED") << QStringLiteral("IDC_CHECK_LED") << 1004 << 226 << Rect{168, 101, 40, 14} << 2;
    QTest::newRow("device list") << QStringLiteral("IDC_DEVICE_LIST") << 1082 << 0 << Rect{15, 30, 194, 61} << 0;
    QTest::newRow("selected label") << QStringLiteral("IDC_SELECTED_LABEL") << 1153 << 189 << Rect{17, 103, 49, 9}
                                    << 0;
    QTest::newRow("selected device") << QStringLiteral("IDC_SELECTED_DEVICE") << 1094 << 0 << Rect{90, 101, 50, 15}
                                     << 0;
    QTest::newRow("Update firmware") << QStringLiteral("IDC_UPDATE_FIRMWARE") << 1177 << 252
                                     << Rect{74, 126, 74, 22} << 1;
}

void TestDialogLayout::mainDialogControls()
{
    QFETCH(QString, name);
    QFETCH(int, id);
    QFETCH(int, textNumber);
    QFETCH(Rect, units);
    QFETCH(int, shiftPerHalf);
    // Declared before the dialog so that it is destroyed after it, as the dialog works through
    // this object.
    FakeDeviceOperations operations;
    CTamselDlg dialog(operations);
    auto *widget = dialog.findChild<QWidget *>(name);
    QVERIFY(widget);
    QCOMPARE(widget->property("controlId").toInt(), id);
    const int growth = widthGrowth(dialog);
    // The shift counts halves of the growth. With a growth of 20, a value of 2 moves the control
    // by 20 pixels and 1 by 10; an odd growth of 15 moves the centred button by 7, as the division
    // drops the rest.
    QRect layoutRect = unitRect(dialog, units).translated(shiftPerHalf * growth / 2, 0);
    // The list keeps its left edge and takes up the whole growth in its width.
    if (name == QStringLiteral("IDC_DEVICE_LIST"))
        layoutRect.setWidth(layoutRect.width() + growth);
    if (qobject_cast<QLabel *>(widget)) {
        // A label may grow to show its whole text in a wider font.
        QCOMPARE(widget->pos(), layoutRect.topLeft());
        QCOMPARE(widget->height(), layoutRect.height());
        QVERIFY(widget->width() >= layoutRect.width());
        QVERIFY(widget->width() >= widget->sizeHint().width());
    } else {
        QCOMPARE(widget->geometry(), layoutRect);
    }
    if (auto *button = qobject_cast<QPushButton *>(widget)) {
        QCOMPARE(button->text(), loadText(textNumber));
        // An auto-default button becomes the default one when it gets the focus, and Enter would
        // then press it. Both properties must be off to rule this out.
        QVERIFY(!button->isDefault());
        QVERIFY(!button->autoDefault());
    } else if (auto *label = qobject_cast<QLabel *>(widget)) {
        QCOMPARE(label->text(), loadText(textNumber));
        QVERIFY(label->alignment() & Qt::AlignLeft);
    }
}

void TestDialogLayout::mainDialogWindow()
{
    FakeDeviceOperations operations;
    CTamselDlg dialog(operations);
    QCOMPARE(dialog.windowTitle(), loadText(TextId::ProgramTitle));
    // Only as wide as the columns make it; the height is the laid-down one.
    QVERIFY(widthGrowth(dialog) >= 0);
    // With a 6x13 font and no growth this is 339 by 294 pixels. Equal minimum and maximum sizes
    // keep the user from resizing the window.
    const QSize size = DialogUnits(dialog.font()).size(226, 181) + QSize(widthGrowth(dialog), 0);
    QCOMPARE(dialog.minimumSize(), size);
    QCOMPARE(dialog.maximumSize(), size);
    QVERIFY(titleOnly(dialog));
    QVERIFY(!dialog.parentWidget());
    auto *edit = control<QLineEdit>(dialog, "IDC_SELECTED_DEVICE");
    QVERIFY(edit->isReadOnly());

    auto *exit = control<QPushButton>(dialog, "IDCANCEL");
    // The order is that of the focus chain, not of the places on screen: Exit comes first although
    // it lies near the bottom. The read-only edit field is still a tab stop, so its text can be
    // reached by keyboard.
    QCOMPARE(focusChain(exit, 6),
             QStringList({QStringLiteral("IDCANCEL"), QStringLiteral("IDC_RESCAN"), QStringLiteral("IDC_CHECK_LED"),
                          QStringLiteral("IDC_DEVICE_LIST"), QStringLiteral("IDC_SELECTED_DEVICE"),
                          QStringLiteral("IDC_UPDATE_FIRMWARE")}));
    dialog.show();
    // focusWidget() names the child that holds the focus within the dialog, so the check does not
    // depend on the window system activating the window.
    QCOMPARE(dialog.focusWidget(), exit);
    // Showing the dialog starts a scan; the test waits for its worker and for what it posted
    // before the dialog goes away.
    QVERIFY(waitUntilIdle(dialog));
}

void TestDialogLayout::deviceListColumns()
{
    FakeDeviceOperations operations;
    CTamselDlg dialog(operations);
    auto *list = control<QTreeWidget>(dialog, "IDC_DEVICE_LIST");
    QCOMPARE(list->columnCount(), 4);
    const int headings[] = {146, 138, 147, 134};
    for (int column = 0; column < 4; ++column) {
        QCOMPARE(list->headerItem()->text(column), loadText(headings[column]));
        // No more than a lower bound, because a wide font may widen any column.
        QVERIFY(list->columnWidth(column) >= layoutColumnWidths[column]);
    }
    QVERIFY(!list->header()->isHidden());
    QVERIFY(!list->rootIsDecorated());
    QCOMPARE(list->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(list->selectionMode(), QAbstractItemView::ExtendedSelection);
    QVERIFY(!list->isSortingEnabled());
    // The inactive colours apply while the window lacks the keyboard focus. With equal highlights,
    // a selected row looks the same in both states.
    const QPalette palette = list->palette();
    QCOMPARE(palette.color(QPalette::Inactive, QPalette::Highlight),
             palette.color(QPalette::Active, QPalette::Highlight));
}

void TestDialogLayout::columnsShowWholeTexts()
{
    // Four modules (a scan lists no more) with the widest texts of each column.
    FakeDeviceOperations operations;
    const QString widestIp = QStringLiteral("255.255.255.255");
    // Each access mode text appears in one row, so the widest is covered in either language. The
    // scan started by show() puts these rows into the list.
    operations.scanRows = {
        {QStringLiteral("Wifly-GSX-ab"), widestIp, loadText(TextId::PassLocked), QStringLiteral("2.38.3")},
        {QStringLiteral("Wifly-GSX-ff"), widestIp, loadText(TextId::Infrastructure), QStringLiteral("2.38.3")},
        {QStringLiteral("Wifly-GSX-08"), widestIp, loadText(TextId::AccessPoint), QStringLiteral("4.41")},
        {QStringLiteral("Wifly-GSX-"), QStringLiteral("127.0.0.1"), loadText(TextId::AdHoc), QString()},
    };
    CTamselDlg dialog(operations);
    dialog.show();
    QVERIFY(waitUntilIdle(dialog));
    auto *list = control<QTreeWidget>(dialog, "IDC_DEVICE_LIST");
    QCOMPARE(list->topLevelItemCount(), 4);

    bool layoutWidthsSuffice = true;
    int columnsWidth = 0;
    for (int column = 0; column < 4; ++column) {
        const int width = list->columnWidth(column);
        columnsWidth += width;
        // Starts from the heading, since a column must show that in full even if all its cells are
        // shorter.
        int needed = headingRoom(*list, list->headerItem()->text(column));
        for (int row = 0; row < list->topLevelItemCount(); ++row)
            needed = std::max(needed, cellRoom(*list, list->topLevelItem(row)->text(column)));
        QVERIFY2(width >= needed, qPrintable(QStringLiteral("column %1: %2 < %3").arg(column).arg(width).arg(needed)));
        QVERIFY(width >= layoutColumnWidths[column]);
        // One column that needs more than its laid-down width, say 92 pixels instead of 85, is
        // enough to skip the exact comparison below, because the list and the dialog may then have
        // grown.
        if (needed > layoutColumnWidths[column])
            layoutWidthsSuffice = false;
    }
    // Every column and row is in view without scrolling.
    QVERIFY2(columnsWidth <= list->viewport()->width(),
             qPrintable(QStringLiteral("%1 > %2").arg(columnsWidth).arg(list->viewport()->width())));
    QVERIFY(!list->horizontalScrollBar()->isVisible());
    QVERIFY(!list->verticalScrollBar()->isVisible());
    // With a wide font this block is skipped, and the checks above are the ones that count.
    if (layoutWidthsSuffice) {
        // Where the texts fit, the layout is the laid-down one.
        for (int column = 0; column < 4; ++column)
            QCOMPARE(list->columnWidth(column), layoutColumnWidths[column]);
        QCOMPARE(widthGrowth(dialog), 0);
    }

    // A version text longer than any foreseen widens its column later.
    const QString longVersion = QStringLiteral("2.38.3-build.20240101");
    // Filled directly, without a worker, after the widths were settled by the first scan: the
    // column has to be measured again on each filling.
    dialog.fillDeviceList({{QStringLiteral("Wifly-GSX-0c"), widestIp, QString(), longVersion}});
    QVERIFY(list->columnWidth(3) >= cellRoom(*list, longVersion));
}

void TestDialogLayout::accessibleNamesAndBuddies()
{
    FakeDeviceOperations operations;
    CTamselDlg dialog(operations);
    checkAccessible(control<QTreeWidget>(dialog, "IDC_DEVICE_LIST"), loadText(TextId::SelectingDeviceGroup),
                    control<QLabel>(dialog, "IDC_LIST_LABEL"));
    checkAccessible(control<QLineEdit>(dialog, "IDC_SELECTED_DEVICE"), loadText(TextId::SelectedDeviceLabel),
                    control<QLabel>(dialog, "IDC_SELECTED_LABEL"));
    passwordDialog password;
    checkAccessible(control<QLineEdit>(password, "IDC_PASSWORD"), loadText(TextId::PasswordPrompt),
                    control<QLabel>(password, "IDC_PASSWORD_PROMPT"));
    // Stops here if a helper check failed, before the modal part below begins.
    if (QTest::currentTestFailed())
        return;

    // The bar is named after the operation and reports its position.
    waitDialog &wait = dialog.waitDlg;
    wait.caption = loadText(TextId::UpdateCaption);
    wait.message = loadText(TextId::UpdateMessage);
    wait.showProgress = 1;
    // The values are taken while the dialog is open and compared after it has closed. A failed
    // comparison inside the lambda would return before endWait() and leave exec() running.
    QString nameSeen;
    QVariant valueSeen;
    // Queued before exec(), which blocks until the dialog ends; the lambda then runs in the
    // dialog's own event loop.
    QTimer::singleShot(0, &wait, [&] {
        wait.setPosition(40);
        QAccessibleInterface *bar = QAccessible::queryAccessibleInterface(wait.progressBar);
        nameSeen = bar->text(QAccessible::Name);
        // Without a value interface `valueSeen` stays invalid, toInt() gives 0 and the comparison
        // with 40 fails.
        if (QAccessibleValueInterface *value = bar->valueInterface())
            valueSeen = value->currentValue();
        // Ends exec(); without this call the test would hang.
        wait.endWait();
    });
    wait.exec();
    QCOMPARE(nameSeen, loadText(TextId::UpdateCaption));
    QCOMPARE(valueSeen.toInt(), 40);
}

void TestDialogLayout::passwordDialogLayout()
{
    passwordDialog dialog;
    QCOMPARE(dialog.windowTitle(), loadText(TextId::PasswordCaption));
    QCOMPARE(dialog.minimumSize(), DialogUnits(dialog.font()).size(146, 73));
    QCOMPARE(dialog.maximumSize(), dialog.minimumSize());
    QVERIFY(titleOnly(dialog));

    auto *ok = control<QPushButton>(dialog, "IDOK");
    auto *edit = control<QLineEdit>(dialog, "IDC_PASSWORD");
    auto *prompt = control<QLabel>(dialog, "IDC_PASSWORD_PROMPT");
    // control() returns null for a name it does not find, so all three are checked before use.
    QVERIFY(ok && edit && prompt);
    QCOMPARE(ok->text(), QStringLiteral("OK"));
    // Unlike the buttons of the main dialog, this one is the default, so Enter in the password
    // field confirms.
    QVERIFY(ok->isDefault());
    QCOMPARE(prompt->text(), loadText(TextId::PasswordPrompt));
    QCOMPARE(edit->echoMode(), QLineEdit::Password);
    QVERIFY(edit->text().isEmpty());
    // Centred in the dialog: 48 + 50 / 2 = 73, half of the 146 units of width.
    QCOMPARE(ok->geometry(), unitRect(dialog, {48, 52, 50, 14}));
    QCOMPARE(edit->geometry(), unitRect(dialog, {29, 33, 84, 14}));
    QCOMPARE(prompt->geometry(), unitRect(dialog, {19, 17, 120, 8}));
    QCOMPARE(focusChain(ok, 2), QStringList({QStringLiteral("IDOK"), QStringLiteral("IDC_PASSWORD")}));
    dialog.show();
    // The focus starts on OK, not on the password field, which is the next tab stop.
    QCOMPARE(dialog.focusWidget(), ok);
}

void TestDialogLayout::waitDialogLayout()
{
    waitDialog dialog;
    QCOMPARE(dialog.minimumSize(), DialogUnits(dialog.font()).size(177, 63));
    QCOMPARE(dialog.maximumSize(), dialog.minimumSize());
    QVERIFY(titleOnly(dialog));
    // No button here and none in the title bar: the dialog is closed by the program through
    // endWait(), not by a click.
    QVERIFY(dialog.findChildren<QAbstractButton *>().isEmpty());
    // A new dialog starts empty and without a bar; its user fills in these fields before exec(),
    // as accessibleNamesAndBuddies() does.
    QCOMPARE(dialog.caption, QString());
    QCOMPARE(dialog.message, QString());
    QCOMPARE(dialog.showProgress, 0);

    auto *label = dialog.findChild<QLabel *>(QStringLiteral("IDC_WAIT_MESSAGE"));
    QVERIFY(label);
    QVERIFY(label->alignment() & Qt::AlignHCenter);
    QCOMPARE(label->geometry(), unitRect(dialog, {8, 17, 163, 20}));
    QCOMPARE(dialog.progressBar->objectName(), QStringLiteral("IDC_WAIT_PROGRESS"));
    // The bar has its place even while showProgress is 0, so turning it on does not move anything.
    QCOMPARE(dialog.progressBar->geometry(), unitRect(dialog, {19, 41, 137, 14}));
    // The range of 0 to 100 lets a position be read as a percentage.
    QCOMPARE(dialog.progressBar->minimum(), 0);
    QCOMPARE(dialog.progressBar->maximum(), 100);
}

// Widgets need a full QApplication, which this macro creates before it runs the tests.
QTEST_MAIN(TestDialogLayout)
#include "tst_dialogLayout.moc"
