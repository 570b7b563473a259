#include "DialogTestSupport.h"
#include "channel/TextId.h"
#include "FakeDeviceOperations.h"

#include "ui/DialogUnits.h"
#include "ui/passwordDialog.h"
#include "ui/waitDialog.h"

#include <QAbstractButton>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

class TestDialogLayout : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void dialogUnits_data();
    void dialogUnits();
    void mainDialogControls_data();
    void mainDialogControls();
    void mainDialogWindow();
    void deviceListColumns();
    void passwordDialogLayout();
    void waitDialogLayout();
};

namespace {

using Rect = QList<int>; // x, y, width, height in dialog units

QStringList focusChain(QWidget *first, int count)
{
    QStringList names;
    QWidget *widget = first;
    while (names.size() < count) {
        if (widget->focusPolicy() & Qt::TabFocus)
            names.append(widget->objectName());
        widget = widget->nextInFocusChain();
        if (widget == first)
            break;
    }
    return names;
}

bool titleOnly(const QWidget &window)
{
    const Qt::WindowFlags flags = window.windowFlags();
    return (flags & Qt::CustomizeWindowHint) && (flags & Qt::WindowTitleHint)
        && !(flags & (Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint
                      | Qt::WindowSystemMenuHint));
}

QRect unitRect(const QWidget &dialog, const Rect &units)
{
    return DialogUnits(dialog.font()).rect(units.at(0), units.at(1), units.at(2), units.at(3));
}

} // namespace

void TestDialogLayout::dialogUnits_data()
{
    QTest::addColumn<int>("baseWidth");
    QTest::addColumn<int>("baseHeight");
    QTest::addColumn<Rect>("units");
    QTest::addColumn<QRect>("pixels");
    // x = units * baseWidth / 4, y = units * baseHeight / 8, rounded half up
    QTest::newRow("device list, 6x13 font") << 6 << 13 << Rect{15, 30, 194, 61} << QRect(23, 49, 291, 99);
    QTest::newRow("Exit, 7x16 font") << 7 << 16 << Rect{168, 149, 40, 14} << QRect(294, 298, 70, 28);
    QTest::newRow("fractions round to nearest") << 5 << 11 << Rect{1, 1, 3, 5} << QRect(1, 1, 4, 7);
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
    QTest::addColumn<int>("textNumber");
    QTest::addColumn<Rect>("units");
    QTest::newRow("Exit") << QStringLiteral("IDCANCEL") << 2 << 230 << Rect{168, 149, 40, 14};
    QTest::newRow("list label") << QStringLiteral("IDC_LIST_LABEL") << 1063 << 224 << Rect{15, 15, 102, 8};
    QTest::newRow("Rescan") << QStringLiteral("IDC_RESCAN") << 1047 << 225 << Rect{170, 13, 40, 14};
    QTest::newRow("Check LED") << QStringLiteral("IDC_CHECK_LED") << 1004 << 226 << Rect{168, 101, 40, 14};
    QTest::newRow("device list") << QStringLiteral("IDC_DEVICE_LIST") << 1082 << 0 << Rect{15, 30, 194, 61};
    QTest::newRow("selected label") << QStringLiteral("IDC_SELECTED_LABEL") << 1153 << 189 << Rect{17, 103, 49, 9};
    QTest::newRow("selected device") << QStringLiteral("IDC_SELECTED_DEVICE") << 1094 << 0 << Rect{90, 101, 50, 15};
    QTest::newRow("Update firmware") << QStringLiteral("IDC_UPDATE_FIRMWARE") << 1177 << 252 << Rect{74, 126, 74, 22};
}

void TestDialogLayout::mainDialogControls()
{
    QFETCH(QString, name);
    QFETCH(int, id);
    QFETCH(int, textNumber);
    QFETCH(Rect, units);
    FakeDeviceOperations operations;
    CTamselDlg dialog(operations);
    auto *widget = dialog.findChild<QWidget *>(name);
    QVERIFY(widget);
    QCOMPARE(widget->property("controlId").toInt(), id);
    const QRect layoutRect = unitRect(dialog, units);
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
    const QSize size = DialogUnits(dialog.font()).size(226, 181);
    QCOMPARE(dialog.minimumSize(), size);
    QCOMPARE(dialog.maximumSize(), size);
    QVERIFY(titleOnly(dialog));
    QVERIFY(!dialog.parentWidget());
    auto *edit = control<QLineEdit>(dialog, "IDC_SELECTED_DEVICE");
    QVERIFY(edit->isReadOnly());

    auto *exit = control<QPushButton>(dialog, "IDCANCEL");
    QCOMPARE(focusChain(exit, 6),
             QStringList({QStringLiteral("IDCANCEL"), QStringLiteral("IDC_RESCAN"), QStringLiteral("IDC_CHECK_LED"),
                          QStringLiteral("IDC_DEVICE_LIST"), QStringLiteral("IDC_SELECTED_DEVICE"),
                          QStringLiteral("IDC_UPDATE_FIRMWARE")}));
    dialog.show();
    QCOMPARE(dialog.focusWidget(), exit);
    QVERIFY(waitUntilIdle(dialog));
}

void TestDialogLayout::deviceListColumns()
{
    FakeDeviceOperations operations;
    CTamselDlg dialog(operations);
    auto *list = control<QTreeWidget>(dialog, "IDC_DEVICE_LIST");
    QCOMPARE(list->columnCount(), 4);
    const int headings[] = {146, 138, 147, 134};
    const int widths[] = {85, 90, 100, 60};
    for (int column = 0; column < 4; ++column) {
        QCOMPARE(list->headerItem()->text(column), loadText(headings[column]));
        QCOMPARE(list->columnWidth(column), widths[column]);
    }
    QVERIFY(!list->header()->isHidden());
    QVERIFY(!list->rootIsDecorated());
    QCOMPARE(list->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(list->selectionMode(), QAbstractItemView::ExtendedSelection);
    QVERIFY(!list->isSortingEnabled());
    const QPalette palette = list->palette();
    QCOMPARE(palette.color(QPalette::Inactive, QPalette::Highlight),
             palette.color(QPalette::Active, QPalette::Highlight));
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
    QVERIFY(ok && edit && prompt);
    QCOMPARE(ok->text(), QStringLiteral("OK"));
    QVERIFY(ok->isDefault());
    QCOMPARE(prompt->text(), loadText(TextId::PasswordPrompt));
    QCOMPARE(edit->echoMode(), QLineEdit::Password);
    QVERIFY(edit->text().isEmpty());
    QCOMPARE(ok->geometry(), unitRect(dialog, {48, 52, 50, 14}));
    QCOMPARE(edit->geometry(), unitRect(dialog, {29, 33, 84, 14}));
    QCOMPARE(prompt->geometry(), unitRect(dialog, {19, 17, 120, 8}));
    QCOMPARE(focusChain(ok, 2), QStringList({QStringLiteral("IDOK"), QStringLiteral("IDC_PASSWORD")}));
    dialog.show();
    QCOMPARE(dialog.focusWidget(), ok);
}

void TestDialogLayout::waitDialogLayout()
{
    waitDialog dialog;
    QCOMPARE(dialog.minimumSize(), DialogUnits(dialog.font()).size(177, 63));
    QCOMPARE(dialog.maximumSize(), dialog.minimumSize());
    QVERIFY(titleOnly(dialog));
    QVERIFY(dialog.findChildren<QAbstractButton *>().isEmpty());
    QCOMPARE(dialog.caption, QString());
    QCOMPARE(dialog.message, QString());
    QCOMPARE(dialog.showProgress, 0);

    auto *label = dialog.findChild<QLabel *>(QStringLiteral("IDC_WAIT_MESSAGE"));
    QVERIFY(label);
    QVERIFY(label->alignment() & Qt::AlignHCenter);
    QCOMPARE(label->geometry(), unitRect(dialog, {8, 17, 163, 20}));
    QCOMPARE(dialog.progressBar->objectName(), QStringLiteral("IDC_WAIT_PROGRESS"));
    QCOMPARE(dialog.progressBar->geometry(), unitRect(dialog, {19, 41, 137, 14}));
    QCOMPARE(dialog.progressBar->minimum(), 0);
    QCOMPARE(dialog.progressBar->maximum(), 100);
}

QTEST_MAIN(TestDialogLayout)
#include "tst_dialogLayout.moc"
