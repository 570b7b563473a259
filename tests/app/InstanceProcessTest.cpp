// SPDX-License-Identifier: MIT
#include "XDisplayProbe.h"

#include "channel/TextTable.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

// Starts the real program as separate processes, each with a private runtime
// and configuration directory. Most cases run on the offscreen platform; the
// window cases run on a virtual X server that the test starts itself.
class InstanceProcessTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void cleanupTestCase();
    void withoutDisplayExplainsHowToRun();
    void missingSettingsNamedOnceAtStart();
    void secondStartEndsAtOnceAndSilently();
    void copyUnderAnotherNameRunsIndependently();
    void startAfterKillRunsNormally();
    void secondStartRaisesTheRunningWindow();
    void eachLoginSessionRunsItsOwn();
    void titleFollowsInterfaceLanguage_data();
    void titleFollowsInterfaceLanguage();

private:
    QProcessEnvironment offscreenEnvironment() const;
    QProcessEnvironment displayEnvironment() const;
    QProcess *start(const QProcessEnvironment &environment, const QString &program = QStringLiteral(TAMSEL_FIRMUP));
    bool instanceListening(const QString &name) const;
    QByteArray startVirtualDisplay();
    xcb_window_t waitForMainWindow(const XDisplayProbe &probe, qint64 processId);

    // Holds the lock and socket files by which instances find each other. A new one for each case
    // keeps the cases apart, and apart from a program the user has running.
    std::unique_ptr<QTemporaryDir> runtimeDirectory;
    // Given to the program as XDG_CONFIG_HOME, so that no case reads or changes the settings of
    // whoever runs the tests.
    std::unique_ptr<QTemporaryDir> configDirectory;
    // Owns the processes that start() got running. The list holds pointers, so the QProcess
    // objects stay in place while it grows.
    std::vector<std::unique_ptr<QProcess>> processes;
    // Started by the first window case that runs and shared by the later ones; null when none
    // needed it.
    std::unique_ptr<QProcess> xServer;
    // Such as ":99"; empty as long as no server has reported its number.
    QByteArray displayName;
};

// Generous: a loaded two-core machine may take seconds to start a Qt program.
constexpr int StartBoundMs = 30000;

// Replacing a QTemporaryDir deletes the former directory. cleanup() has ended the former case's
// processes by then, so none still uses it.
void InstanceProcessTest::init()
{
    runtimeDirectory = std::make_unique<QTemporaryDir>();
    configDirectory = std::make_unique<QTemporaryDir>();
    QVERIFY(runtimeDirectory->isValid() && configDirectory->isValid());
}

// Runs after a failed case too, so a case may return early from a QVERIFY without leaving a
// program behind.
void InstanceProcessTest::cleanup()
{
    for (auto &process : processes) {
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            // Waits until the process is really gone, since init() removes its directories next.
            process->waitForFinished(StartBoundMs);
        }
    }
    // The plain pointers that start() returned are invalid from here on.
    processes.clear();
}

void InstanceProcessTest::cleanupTestCase()
{
    if (xServer) {
        // SIGTERM, unlike SIGKILL, lets the server remove its own lock and socket files.
        xServer->terminate();
        xServer->waitForFinished(StartBoundMs);
    }
}

// Starts from the environment of the test run, so PATH and library settings stay, and takes out
// what would make a result depend on the machine.
QProcessEnvironment InstanceProcessTest::offscreenEnvironment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // These choose the display, the language and the session. A session id left in could change
    // the socket name that the cases wait for, as in "tamsel-firmup@2".
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "LANGUAGE", "LC_ALL", "LC_MESSAGES", "XDG_SESSION_ID"})
        environment.remove(QLatin1StringView(name));
    environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDirectory->path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configDirectory->path());
    return environment;
}

// Valid only after startVirtualDisplay() has succeeded, since displayName is empty before. Without
// QT_QPA_PLATFORM, Qt chooses its platform itself and finds the virtual server through DISPLAY.
QProcessEnvironment InstanceProcessTest::displayEnvironment() const
{
    QProcessEnvironment environment = offscreenEnvironment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(displayName));
    return environment;
}

// Returns null when the program could not be started; otherwise the list owns the process and the
// pointer is good until cleanup(). Callers check it before use.
QProcess *InstanceProcessTest::start(const QProcessEnvironment &environment, const QString &program)
{
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(environment);
    process->start(program, {});
    if (!process->waitForStarted(StartBoundMs))
        return nullptr;
    processes.push_back(std::move(process));
    return processes.back().get();
}

// A running first instance accepts connections on its socket; a socket file
// left by a killed one refuses them.
bool InstanceProcessTest::instanceListening(const QString &name) const
{
    QLocalSocket probe;
    // A full path is used as given, while a bare name would be looked up in the temporary
    // directory. "tamsel-firmup" gives tamsel-firmup.sock in the runtime directory.
    probe.connectToServer(runtimeDirectory->filePath(name + QStringLiteral(".sock")));
    // Looks once, without waiting; a case that expects an instance to come up repeats the call
    // until StartBoundMs has passed.
    return probe.state() == QLocalSocket::ConnectedState;
}

// Returns the display name, or an empty one when the server did not start. A failed start is not
// tried again: xServer is set by then, and later calls return the empty name at once.
QByteArray InstanceProcessTest::startVirtualDisplay()
{
    if (xServer)
        return displayName;
    xServer = std::make_unique<QProcess>();
    // -displayfd picks a free display number and reports it when ready;
    // -noreset keeps the server from resetting between the cases' clients.
    xServer->start(QStringLiteral("Xvfb"),
                   {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                    QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                    QStringLiteral("-noreset")});
    QByteArray announced;
    // The number may arrive in pieces, and only the line feed shows that it is complete: "1"
    // followed by "2\n" is display 12, not 1. The wait also ends when the server exits or the time
    // is up.
    while (!announced.contains('\n') && xServer->waitForReadyRead(StartBoundMs))
        announced += xServer->readAllStandardOutput();
    if (announced.contains('\n'))
        displayName = ':' + announced.trimmed();
    else
        qWarning("Xvfb did not start: %s", xServer->readAllStandardError().constData());
    return displayName;
}

// Polls the server until the process shows a window with the program's title, and returns
// XCB_WINDOW_NONE when the time runs out.
xcb_window_t InstanceProcessTest::waitForMainWindow(const XDisplayProbe &probe, qint64 processId)
{
    // Takes the title in either language, so that a window in the wrong language is found and
    // fails on its title instead of looking like a window that never came.
    const QStringList titles{loadText(TextId::ProgramTitle, TextLanguage::English), loadText(TextId::ProgramTitle, TextLanguage::Japanese)};
    xcb_window_t found = XCB_WINDOW_NONE;
    const bool appeared = QTest::qWaitFor(
        [&] {
            for (xcb_window_t window : probe.mappedWindowsOf(processId)) {
                if (titles.contains(probe.titleOf(window)))
                    found = window;
            }
            return found != XCB_WINDOW_NONE;
        },
        StartBoundMs);
    return appeared ? found : xcb_window_t(XCB_WINDOW_NONE);
}

void InstanceProcessTest::withoutDisplayExplainsHowToRun()
{
    QProcessEnvironment environment = offscreenEnvironment();
    // offscreenEnvironment() has already taken out DISPLAY and WAYLAND_DISPLAY; with this gone
    // too, nothing names a platform to run on.
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    QProcess *instance = start(environment);
    QVERIFY(instance);
    QVERIFY(instance->waitForFinished(StartBoundMs));
    QCOMPARE(instance->exitStatus(), QProcess::NormalExit);
    QCOMPARE(instance->exitCode(), 1);
    const QByteArray message = instance->readAllStandardError();
    QVERIFY2(message.contains("no display") && message.contains("xvfb-run -a tamsel-firmup"), message.constData());
    // It ends before it could claim the instance lock.
    QVERIFY(!QFile::exists(runtimeDirectory->filePath(QStringLiteral("tamsel-firmup.lock"))));
}

void InstanceProcessTest::missingSettingsNamedOnceAtStart()
{
    QVERIFY(QDir(configDirectory->path()).mkpath(QStringLiteral("Ondrel")));
    QFile settings(configDirectory->filePath(QStringLiteral("Ondrel/tamsel-firmup.conf")));
    QVERIFY(settings.open(QIODevice::WriteOnly));
    // Values of the user's own file win over the system-wide one, also when
    // empty, so exactly one setting is missing whatever /etc holds.
    settings.write("FirmwareServerHost=\n"
                   "FirmwareServerDirectory=images\n"
                   "FirmwareServerUser=someone\n"
                   "FirmwareServerPassword=secret\n"
                   "FirmwareImageName=image.img\n"
                   "ReachabilityHost=host.invalid\n");
    // Closing writes out what QFile still buffers, so the file is complete before the program
    // starts.
    settings.close();

    QProcess *instance = start(offscreenEnvironment());
    QVERIFY(instance);
    QTRY_VERIFY_WITH_TIMEOUT(instanceListening(QStringLiteral("tamsel-firmup")), StartBoundMs);
    QByteArray errors;
    // Each read takes away what has arrived, so the pieces are gathered in errors; a message split
    // over two reads is still found.
    QTRY_VERIFY_WITH_TIMEOUT((errors += instance->readAllStandardError()).contains("FirmwareServerHost"),
                             StartBoundMs);
    QCOMPARE(errors.count("FirmwareServerHost is empty"), 1);
    // The last word is no key but the password's value: the output must name neither the settings
    // that are filled in nor the password.
    for (const char *present : {"FirmwareServerDirectory", "FirmwareServerUser", "FirmwareServerPassword",
                                "FirmwareImageName", "ReachabilityHost", "secret"})
        QVERIFY2(!errors.contains(present), present);
}

void InstanceProcessTest::secondStartEndsAtOnceAndSilently()
{
    QProcess *first = start(offscreenEnvironment());
    QVERIFY(first);
    // Without this wait the two starts would race, and the second could become the running
    // instance.
    QTRY_VERIFY_WITH_TIMEOUT(instanceListening(QStringLiteral("tamsel-firmup")), StartBoundMs);

    QProcess *second = start(offscreenEnvironment());
    QVERIFY(second);
    // The first never ends by itself, so a second that failed to notice it
    // would run on until killed.
    QVERIFY(second->waitForFinished(StartBoundMs));
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 0);
    QCOMPARE(second->readAllStandardOutput(), QByteArray());
    QCOMPARE(second->readAllStandardError(), QByteArray());
    QCOMPARE(first->state(), QProcess::Running);
}

void InstanceProcessTest::copyUnderAnotherNameRunsIndependently()
{
    // Deleted at the end of the case while the copies may still run until cleanup(); Linux allows
    // the file of a running program to be removed.
    QTemporaryDir binDirectory;
    const QString copy = binDirectory.filePath(QStringLiteral("tamsel-firmup-copy"));
    // QFile::copy() takes the permissions along, so the copy can be executed.
    QVERIFY(QFile::copy(QStringLiteral(TAMSEL_FIRMUP), copy));

    QProcess *first = start(offscreenEnvironment());
    QVERIFY(first);
    QTRY_VERIFY_WITH_TIMEOUT(instanceListening(QStringLiteral("tamsel-firmup")), StartBoundMs);

    QProcess *renamed = start(offscreenEnvironment(), copy);
    QVERIFY(renamed);
    // Both share one runtime directory, so what keeps them apart is the socket name, which follows
    // the name of the executable.
    QTRY_VERIFY_WITH_TIMEOUT(instanceListening(QStringLiteral("tamsel-firmup-copy")), StartBoundMs);
    QCOMPARE(renamed->state(), QProcess::Running);
    QCOMPARE(first->state(), QProcess::Running);

    // And the copy is itself a single instance.
    QProcess *secondCopy = start(offscreenEnvironment(), copy);
    QVERIFY(secondCopy);
    QVERIFY(secondCopy->waitForFinished(StartBoundMs));
    QCOMPARE(secondCopy->exitCode(), 0);
}

void InstanceProcessTest::startAfterKillRunsNormally()
{
    QProcess *first = start(offscreenEnvironment());
    QVERIFY(first);
    QTRY_VERIFY_WITH_TIMEOUT(instanceListening(QStringLiteral("tamsel-firmup")), StartBoundMs);
    first->kill(); // SIGKILL: no clean-up runs, the socket file stays behind
    QVERIFY(first->waitForFinished(StartBoundMs));
    // Makes sure the case tests what it is meant to: a socket file is there, but nobody accepts on
    // it.
    QVERIFY(QFile::exists(runtimeDirectory->filePath(QStringLiteral("tamsel-firmup.sock"))));
    QVERIFY(!instanceListening(QStringLiteral("tamsel-firmup")));

    QProcess *next = start(offscreenEnvironment());
    QVERIFY(next);
    // Listening under the same name shows that the leftover file was replaced and did not pass for
    // a running instance.
    QTRY_VERIFY_WITH_TIMEOUT(instanceListening(QStringLiteral("tamsel-firmup")), StartBoundMs);
    QCOMPARE(next->state(), QProcess::Running);

    // One more start shows that the new instance is found by others again, not merely that it
    // runs.
    QProcess *another = start(offscreenEnvironment());
    QVERIFY(another);
    QVERIFY(another->waitForFinished(StartBoundMs));
    QCOMPARE(another->exitCode(), 0);
    QCOMPARE(next->state(), QProcess::Running);
}

void InstanceProcessTest::secondStartRaisesTheRunningWindow()
{
    // A machine without Xvfb skips the case; an Xvfb that is installed but does not start fails
    // it.
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        QSKIP("Xvfb is not installed");
    QVERIFY(!startVirtualDisplay().isEmpty());
    XDisplayProbe probe(displayName);
    QVERIFY(probe.isConnected());

    QProcess *first = start(displayEnvironment());
    QVERIFY(first);
    const xcb_window_t mainWindow = waitForMainWindow(probe, first->processId());
    QVERIFY(mainWindow != XCB_WINDOW_NONE);
    // A visible window does not yet mean that the socket accepts; the second start needs both, the
    // socket to find the first and the window to raise.
    QTRY_VERIFY_WITH_TIMEOUT(instanceListening(QStringLiteral("tamsel-firmup")), StartBoundMs);

    const xcb_window_t cover = probe.mapCoveringWindow();
    // The order runs from bottom to top, so a larger index lies higher. The window must be seen
    // below the cover first, or the last check could pass without a raise.
    QTRY_VERIFY_WITH_TIMEOUT(probe.stackingOrder().indexOf(cover) > probe.stackingOrder().indexOf(mainWindow),
                             StartBoundMs);

    QProcess *second = start(displayEnvironment());
    QVERIFY(second);
    QVERIFY(second->waitForFinished(StartBoundMs));
    QCOMPARE(second->exitCode(), 0);
    // Polled, because the second process may have ended before the first has carried out the
    // raise.
    QTRY_VERIFY_WITH_TIMEOUT(probe.stackingOrder().indexOf(mainWindow) > probe.stackingOrder().indexOf(cover),
                             StartBoundMs);
}

void InstanceProcessTest::eachLoginSessionRunsItsOwn()
{
    // Two graphical sessions of one user share the runtime directory (a remote
    // desktop beside the local one): each gets its window, and a second start
    // raises the window of its own session.
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        QSKIP("Xvfb is not installed");
    QVERIFY(!startVirtualDisplay().isEmpty());
    XDisplayProbe probe(displayName);
    QVERIFY(probe.isConnected());
    // The sessions differ in XDG_SESSION_ID alone; display, runtime directory and configuration
    // are the same, so only the id can keep the instances apart.
    const auto inSession = [this](const QString &session) {
        QProcessEnvironment environment = displayEnvironment();
        environment.insert(QStringLiteral("XDG_SESSION_ID"), session);
        return environment;
    };

    QProcess *local = start(inSession(QStringLiteral("2")));
    QVERIFY(local);
    const xcb_window_t localWindow = waitForMainWindow(probe, local->processId());
    QVERIFY(localWindow != XCB_WINDOW_NONE);
    QTRY_VERIFY_WITH_TIMEOUT(instanceListening(QStringLiteral("tamsel-firmup@2")), StartBoundMs);
    QProcess *remote = start(inSession(QStringLiteral("c7")));
    QVERIFY(remote);
    // Both windows have the same title on the same display; the process id tells them apart.
    const xcb_window_t remoteWindow = waitForMainWindow(probe, remote->processId());
    QVERIFY(remoteWindow != XCB_WINDOW_NONE);
    QTRY_VERIFY_WITH_TIMEOUT(instanceListening(QStringLiteral("tamsel-firmup@c7")), StartBoundMs);
    QCOMPARE(local->state(), QProcess::Running);

    const xcb_window_t cover = probe.mapCoveringWindow();
    const auto above = [&probe](xcb_window_t upper, xcb_window_t lower) {
        const QList<xcb_window_t> order = probe.stackingOrder();
        return order.indexOf(upper) > order.indexOf(lower);
    };
    // Both windows must lie below the cover before the next start, so that a raise of either would
    // show.
    QTRY_VERIFY_WITH_TIMEOUT(above(cover, localWindow) && above(cover, remoteWindow), StartBoundMs);

    QProcess *again = start(inSession(QStringLiteral("c7")));
    QVERIFY(again);
    QVERIFY(again->waitForFinished(StartBoundMs));
    QCOMPARE(again->exitCode(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(above(remoteWindow, cover), StartBoundMs);
    // Looked at only once the raise has taken effect. From bottom to top the order is then local
    // window, cover, remote window: the start in c7 left the other session's window where it was.
    QVERIFY(above(cover, localWindow));
    QCOMPARE(local->state(), QProcess::Running);
    QCOMPARE(remote->state(), QProcess::Running);
}

void InstanceProcessTest::titleFollowsInterfaceLanguage_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("expectedTitle");

    // The language is named in each call, so the expected titles do not depend on the language the
    // test itself runs in.
    const QString english = loadText(TextId::ProgramTitle, TextLanguage::English);
    const QString japanese = loadText(TextId::ProgramTitle, TextLanguage::Japanese);
    QTest::newRow("LANGUAGE=ja") << QStringLiteral("ja") << QStringLiteral("C.UTF-8") << japanese;
    // A language other than Japanese gets the English title.
    QTest::newRow("LANGUAGE=de") << QStringLiteral("de") << QStringLiteral("C.UTF-8") << english;
    // An empty language column means that LANGUAGE is not set at all, so LANG decides.
    QTest::newRow("LANG=ja_JP") << QString() << QStringLiteral("ja_JP.UTF-8") << japanese;
    QTest::newRow("LANG=de_DE") << QString() << QStringLiteral("de_DE.UTF-8") << english;
    // LANGUAGE goes before LANG: the result is English, although LANG alone would give Japanese as
    // in the row "LANG=ja_JP".
    QTest::newRow("LANGUAGE=de over LANG=ja_JP") << QStringLiteral("de") << QStringLiteral("ja_JP.UTF-8") << english;
}

void InstanceProcessTest::titleFollowsInterfaceLanguage()
{
    QFETCH(QString, language);
    QFETCH(QString, lang);
    QFETCH(QString, expectedTitle);
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        QSKIP("Xvfb is not installed");
    QVERIFY(!startVirtualDisplay().isEmpty());
    XDisplayProbe probe(displayName);
    QVERIFY(probe.isConnected());

    QProcessEnvironment environment = displayEnvironment();
    if (!language.isEmpty())
        environment.insert(QStringLiteral("LANGUAGE"), language);
    // Replaces the C.UTF-8 from offscreenEnvironment(). LC_ALL and LC_MESSAGES, which would go
    // before LANG, have been removed there.
    environment.insert(QStringLiteral("LANG"), lang);
    QProcess *instance = start(environment);
    QVERIFY(instance);
    const xcb_window_t mainWindow = waitForMainWindow(probe, instance->processId());
    QVERIFY(mainWindow != XCB_WINDOW_NONE);
    QCOMPARE(probe.titleOf(mainWindow), expectedTitle);
}

// The test needs no display of its own: the programs it starts have the windows, and it sees them
// through XDisplayProbe.
QTEST_GUILESS_MAIN(InstanceProcessTest)

#include "InstanceProcessTest.moc"
