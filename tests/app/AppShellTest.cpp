// SPDX-License-Identifier: MIT
#include "app/CTamselApp.h"
#include "channel/TextTable.h"

#include <QDialog>
#include <QTest>
#include <QWidget>

// Checks the identity and the language of Qt's own texts that the application object sets up, and
// which window raiseWindowTitled() makes active. main() builds one CTamselApp, and the cases share
// it through QCoreApplication::instance(). The raise cases keep their windows on the stack, so
// none is left over for the next case. Activation arrives through the event loop, which is why
// they poll for the active window instead of reading it once.
class AppShellTest : public QObject {
    Q_OBJECT

private slots:
    void applicationIdentity();
    void qtTextsFollowTheLanguage();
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

void AppShellTest::qtTextsFollowTheLanguage()
{
    // ctest runs this test once with LANGUAGE=en and once with LANGUAGE=ja.
    const bool japanese = qEnvironmentVariable("LANGUAGE").startsWith(QStringLiteral("ja"));
    QCOMPARE(runLanguage() == TextLanguage::Japanese, japanese);
    // The edit fields' context menu and the standard buttons.
    const QString undo = QCoreApplication::translate("QLineEdit", "&Undo");
    const QString cancel = QCoreApplication::translate("QPlatformTheme", "Cancel");
    if (japanese) {
        // contains() leaves room for a shortcut mark beside the translated word.
        QVERIFY2(undo.contains(QStringLiteral("元に戻す")), qPrintable(undo));
        QVERIFY2(cancel.contains(QStringLiteral("キャンセル")), qPrintable(cancel));
    } else {
        // translate() returns the source text when it finds no translation, so the English run
        // expects the source strings themselves.
        QCOMPARE(undo, QStringLiteral("&Undo"));
        QCOMPARE(cancel, QStringLiteral("Cancel"));
    }
}

void AppShellTest::raiseFindsWindowByTitle()
{
    auto *app = static_cast<CTamselApp *>(QCoreApplication::instance());
    QWidget target;
    target.setWindowTitle(loadText(TextId::ProgramTitle));
    target.show();
    QWidget other;
    other.setWindowTitle(QStringLiteral("Other"));
    other.show();
    other.activateWindow();
    // The other window must be active first, or the check after the call could pass without any
    // raise.
    QTRY_COMPARE(QApplication::activeWindow(), &other);

    app->raiseWindowTitled(loadText(TextId::ProgramTitle));
    QTRY_COMPARE(QApplication::activeWindow(), &target);
    QVERIFY(!target.isMinimized());
}

void AppShellTest::raisePrefersOpenModalBoxWithTheTitle()
{
    auto *app = static_cast<CTamselApp *>(QCoreApplication::instance());
    QWidget mainWindow;
    mainWindow.setWindowTitle(loadText(TextId::ProgramTitle));
    mainWindow.show();
    // Two windows now bear the title, so the title alone cannot decide. The box is declared after
    // its parent and so destroyed before it; the other way round the parent would delete an object
    // on the stack.
    QDialog box(&mainWindow);
    box.setWindowTitle(loadText(TextId::ProgramTitle));
    box.setModal(true);
    box.show();
    QTRY_COMPARE(QApplication::activeModalWidget(), &box);
    QWidget other;
    other.setWindowTitle(QStringLiteral("Other"));
    other.show();
    other.activateWindow();

    app->raiseWindowTitled(loadText(TextId::ProgramTitle));
    QTRY_COMPARE(QApplication::activeWindow(), &box);
}

void AppShellTest::raiseIgnoresHiddenAndOtherTitles()
{
    auto *app = static_cast<CTamselApp *>(QCoreApplication::instance());
    QWidget hidden;
    hidden.setWindowTitle(loadText(TextId::ProgramTitle));
    QWidget similar;
    // One trailing blank makes the title differ, so a match on the beginning of the title would be
    // caught.
    similar.setWindowTitle(loadText(TextId::ProgramTitle) + u' ');
    similar.show();
    QWidget current;
    current.setWindowTitle(QStringLiteral("Current"));
    current.show();
    current.activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), &current);

    app->raiseWindowTitled(loadText(TextId::ProgramTitle));
    // Let any activation that was wrongly requested arrive before looking.
    QTest::qWait(50);
    QCOMPARE(QApplication::activeWindow(), &current);
    // The hidden window has exactly the title asked for; the call must not show it either.
    QVERIFY(!hidden.isVisible());
}

// Written out because QTEST_MAIN would build a plain QApplication, and the static_casts in the
// cases need the instance to be a CTamselApp.
int main(int argc, char *argv[])
{
    CTamselApp app(argc, argv);
    AppShellTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "AppShellTest.moc"
