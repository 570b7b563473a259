// SPDX-License-Identifier: MIT
#include "DialogTestSupport.h"
#include "FakeDeviceOperations.h"
#include "ModalDriver.h"

#include "channel/TextId.h"
#include "support/TestTiming.h"
#include "ui/SettingsMessageBox.h"
#include "update/FirmwareSettings.h"
#include "update/SettingsFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QUrl>

#include <cerrno>
#include <sys/stat.h>

// "Failed to read the settings." with what a desktop user can act on: the
// details, and a button that opens (and first creates) the user's own file.
class TestSettingsMessageBox : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void detailsFromTheDialog_data();
    void detailsFromTheDialog();
    void openButton_data();
    void openButton();

private:
    // A member rather than a local, so that it lasts as long as the test object and spans each
    // test function.
    ScopedFastTiming fastTiming;
};

namespace {

// Used twice in openButton(): as the keys that the parser knows, and as the list of keys that a
// newly made file must show. A key left out here goes unchecked.
const QStringList ourKeys{QStringLiteral("FirmwareServerHost"),     QStringLiteral("FirmwareServerDirectory"),
                          QStringLiteral("FirmwareServerUser"),     QStringLiteral("FirmwareServerPassword"),
                          QStringLiteral("FirmwareImageName"),      QStringLiteral("ReachabilityHost")};

// The 145 box as the user met it.
struct SeenReadFailure {
    // A count and not a flag, so that a box shown twice fails the test.
    int boxes = 0;
    QString text;
    QString details;
    QStringList buttonTexts;
    QStringList laterTexts; // message boxes after it
};

// Plays the user: records the 145 box and presses OK or the open button;
// any later box is recorded and closed with OK.
ModalDriver::Answer answerReadFailure(SeenReadFailure *seen, bool pressOpen)
{
    // Keeps the pointer to `seen`, which must therefore outlive the driver; both tests declare it
    // first. The result is false for a modal window that is not a message box, and true once a
    // button has been pressed.
    return [seen, pressOpen](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        if (!box)
            return false;
        // The text tells the two kinds of box apart. A later box returns here and adds nothing to
        // the count or the button texts of the 145 box.
        if (box->text() != shownText(TextId::ReadFailed)) {
            seen->laterTexts.append(box->text());
            box->button(QMessageBox::Ok)->click();
            return true;
        }
        ++seen->boxes;
        seen->text = box->text();
        seen->details = box->detailedText();
        for (QAbstractButton *button : box->buttons())
            seen->buttonTexts.append(button->text());
        // If the open button is missing, OK is pressed instead, so the box still closes and the
        // test fails on its checks rather than hanging. The cast gives both branches of the
        // conditional one type.
        auto *open = box->findChild<QPushButton *>(QStringLiteral("openSettingsFile"));
        (pressOpen && open ? static_cast<QAbstractButton *>(open) : box->button(QMessageBox::Ok))->click();
        return true;
    };
}

// Returns -1 when the path cannot be examined, a value that no real mode equals, so a missing file
// fails the comparison.
int modeOf(const QString &path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return -1;
    // Keeps the set-user-ID, set-group-ID and sticky bits besides the nine permission bits: a
    // comparison with 0700 also fails if one of those is set.
    return static_cast<int>(status.st_mode & 07777);
}

} // namespace

void TestSettingsMessageBox::detailsFromTheDialog_data()
{
    QTest::addColumn<bool>("settingsBlamed");
    QTest::addColumn<QStringList>("problems");

    QTest::newRow("settings stop the update")
        << true
        << QStringList{QStringLiteral("/home/u/.config/Ondrel/tamsel-firmup.conf:2: unknown key"),
                       QStringLiteral("ReachabilityHost is empty: set it in a or b")};
    // Same box text as in the row above, but the details must say that the device refused and must
    // not show the heading for problems.
    QTest::newRow("device refused, settings fine") << false << QStringList{};
}

// From the update's worker, through the dialog's side of the operations.
void TestSettingsMessageBox::detailsFromTheDialog()
{
    QFETCH(bool, settingsBlamed);
    QFETCH(QStringList, problems);
    const QString userFile = QStringLiteral("/home/u/.config/Ondrel/tamsel-firmup.conf");
    const QString systemFile = QStringLiteral("/etc/xdg/Ondrel/tamsel-firmup.conf");
    // Part of the report in both rows, so the details have to list a warning even when the
    // settings are not to blame.
    const QString warning = QStringLiteral("/etc/xdg/Ondrel/tamsel-firmup.conf:7: the value of FirmwareImageName "
                                           "begins or ends with a blank; the blank is sent as part of the value");

    // The dialog is built on this object, so it is declared first and destroyed last.
    FakeDeviceOperations operations;
    operations.scanRows = threeRows();
    // In order: problems, warnings, the files looked for, and those of them that are absent. Only
    // the user's file is absent here, which the checks on the two paths below rely on.
    operations.settings = SettingsReport{problems, {warning}, {userFile, systemFile}, {userFile}};
    // Two routes to the same box: one blames the settings, the other passes on the plain message
    // number. The flag is captured by value because this runs later, during the update.
    operations.duringUpdate = [settingsBlamed](OperationOwner &owner) {
        if (settingsBlamed)
            owner.showSettingsProblem();
        else
            owner.showMessage(TextId::ReadFailed);
    };
    CTamselDlg dialog(operations);
    int opened = 0;
    // Replaces the real opener so that no editor starts. OK is pressed in this test, so the count
    // has to stay 0.
    dialog.setSettingsFileOpener([&opened](const QUrl &) {
        ++opened;
        return true;
    });
    SeenReadFailure seen;
    // Set up before the dialog is shown, so that a modal box finds its answer waiting.
    ModalDriver driver(answerReadFailure(&seen, false));
    dialog.show();
    // The list must hold its rows before one is selected; until then topLevelItem(0) could be
    // null.
    QVERIFY(waitUntilIdle(dialog));
    dialog.findChild<QTreeWidget *>(QStringLiteral("IDC_DEVICE_LIST"))->topLevelItem(0)->setSelected(true);
    control<QPushButton>(dialog, "IDC_UPDATE_FIRMWARE")->click();
    QVERIFY(waitUntilIdle(dialog));

    QCOMPARE(seen.boxes, 1);
    QCOMPARE(seen.text, shownText(TextId::ReadFailed));
    QVERIFY(seen.buttonTexts.contains(loadText(TextId::OpenSettingsButton)));
    const QString &details = seen.details;
    // Compares two booleans, so it checks both ways: the sentence is there when the device refused
    // and missing when the settings are blamed.
    QCOMPARE(details.contains(loadText(TextId::SettingsReadDeviceRefused)), !settingsBlamed);
    QCOMPARE(details.contains(loadText(TextId::SettingsProblemsHeading)), !problems.isEmpty());
    for (const QString &line : problems + QStringList{warning})
        QVERIFY2(details.contains(line), qPrintable(details));
    QVERIFY2(details.contains(loadText(TextId::SettingsFileAbsent).arg(userFile)), qPrintable(details));
    // Looks for a line that is exactly the path. A plain contains() would pass anyway, because the
    // warning starts with the same path.
    QVERIFY2(details.split(u'\n').contains(systemFile), qPrintable(details));
    QVERIFY(!details.contains(loadText(TextId::SettingsFileAbsent).arg(systemFile)));
    QVERIFY(seen.laterTexts.isEmpty());
    QCOMPARE(opened, 0);
}

void TestSettingsMessageBox::openButton_data()
{
    QTest::addColumn<QString>("before");         // "": no user directory; "file": a file of the user's; "blocked"
    QTest::addColumn<bool>("editorFound");
    QTest::addColumn<bool>("opened");            // the editor was asked to open the file
    QTest::addColumn<int>("laterMessage");       // the text of a box after the 145 box, 0: none
    QTest::addColumn<int>("error");              // the system's reason that it names, 0: none

    QTest::newRow("fresh install: file and directory made") << QString() << true << true << 0 << 0;
    QTest::newRow("the user's own file is kept") << QStringLiteral("file") << true << true << 0 << 0;
    // The opener reports failure, yet `opened` is true: the file was made and handed over, and the
    // later box only says that it could not be opened. The file must still be there afterwards.
    QTest::newRow("no editor for the file")
        << QString() << false << true << int(TextId::SettingsFileNotOpened) << 0;
    // Making the directory fails with ENOTDIR because a component of its path is a regular file.
    // The opener must then not be called at all.
    QTest::newRow("directory cannot be made")
        << QStringLiteral("blocked") << true << false << int(TextId::SettingsFileNotCreated) << ENOTDIR;
}

void TestSettingsMessageBox::openButton()
{
    QFETCH(QString, before);
    QFETCH(bool, editorFound);
    QFETCH(bool, opened);
    QFETCH(int, laterMessage);
    QFETCH(int, error);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    // Nothing below the temporary root exists yet, so a fresh install has to create home, .config
    // and Ondrel as well as the file.
    const QString userDir = root.filePath(QStringLiteral("home/.config/Ondrel"));
    const QString userFile = userDir + QStringLiteral("/tamsel-firmup.conf");
    const QString systemFile = root.filePath(QStringLiteral("xdg/Ondrel/tamsel-firmup.conf"));
    const QByteArray usersOwn = "FirmwareServerHost=ftp.user.example\n";
    if (before == u"file") {
        QVERIFY(QDir().mkpath(userDir));
        // Closed, and so flushed to disk, at the end of this block, before the box is opened.
        QFile file(userFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(usersOwn);
    } else if (before == u"blocked") {
        // A file where the user's configuration directory should be.
        QVERIFY(QDir().mkpath(root.filePath(QStringLiteral("home"))));
        QFile blocker(root.filePath(QStringLiteral("home/.config")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }

    QList<QUrl> openedUrls;
    SeenReadFailure seen;
    ModalDriver driver(answerReadFailure(&seen, true));
    // The report calls the user's file absent in every row, even in the one where it exists. That
    // row therefore shows that an existing file is kept whatever the report says.
    showReadFailure(ReadFailureCause::Settings, SettingsReport{{}, {}, {userFile, systemFile}, {userFile}},
                    [&openedUrls, editorFound](const QUrl &url) {
                        openedUrls.append(url);
                        return editorFound;
                    });

    QCOMPARE(seen.boxes, 1);
    QCOMPARE(openedUrls, opened ? QList<QUrl>{QUrl::fromLocalFile(userFile)} : QList<QUrl>{});
    QStringList laterTexts;
    // The text for a failed creation takes the path and the system's reason; the text for a
    // missing editor takes the path alone. With laterMessage 0 the list stays empty, so an
    // unexpected box fails the comparison.
    if (laterMessage && error)
        laterTexts.append(loadText(laterMessage).arg(userFile, qt_error_string(error)));
    else if (laterMessage)
        laterTexts.append(loadText(laterMessage).arg(userFile));
    QCOMPARE(seen.laterTexts, laterTexts);
    // Nothing was created in this row, so the checks on content and modes below do not apply.
    if (before == u"blocked") {
        QVERIFY(!QFileInfo::exists(userFile));
        return;
    }

    QFile created(userFile);
    QVERIFY(created.open(QIODevice::ReadOnly));
    const QByteArray content = created.readAll();
    if (before == u"file") {
        QCOMPARE(content, usersOwn);
        return;
    }
    // The file is meant to take a password, so neither it nor the directories made for it may be
    // open to group or others.
    QCOMPARE(modeOf(userFile), 0600);
    QCOMPARE(modeOf(userDir), 0700);
    QCOMPARE(modeOf(QFileInfo(userDir).path()), 0700); // .config was missing too
    // The copy sets no key, so that every system-wide value still counts; it
    // shows each key, commented out, for the user to fill in.
    const SettingsFile parsed = SettingsFile::parse(userFile, content, ourKeys);
    QVERIFY(parsed.entries.isEmpty());
    QVERIFY(parsed.problems.isEmpty());
    // The preceding line break makes "#" the first character of the line, as in
    // "\n#FirmwareServerHost=": removing that one character sets the key.
    for (const QString &key : ourKeys)
        QVERIFY2(content.contains("\n#" + key.toUtf8() + '='), qPrintable(key));
    QVERIFY(content.contains(systemFile.toUtf8()));
}

QTEST_MAIN(TestSettingsMessageBox)

#include "tst_settingsMessageBox.moc"
