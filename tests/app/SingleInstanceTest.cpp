// SPDX-License-Identifier: MIT
#include "app/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QLockFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <memory>
#include <vector>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Lock and socket files are built on this name. Tests that make such files by hand must use it
// too, or the instances under test would look elsewhere.
const QString name = QStringLiteral("tamsel-firmup");

// A client of the instance's socket, for requests that a well-behaved second
// instance never sends.
std::unique_ptr<QLocalSocket> connectClient(const QString &socketPath)
{
    auto client = std::make_unique<QLocalSocket>();
    // There is no wait for the connection and no error return: callers check connected() straight
    // away, so a refused connection shows up there as false.
    client->connectToServer(socketPath);
    return client;
}

bool connected(const QLocalSocket &client)
{
    return client.state() == QLocalSocket::ConnectedState;
}

// True only once the whole request has left the client's write buffer, so the instance can read it
// without the client needing another turn of the event loop.
bool send(QLocalSocket &client, const QByteArray &bytes)
{
    return client.write(bytes) == bytes.size() && client.flush() && client.bytesToWrite() == 0;
}

} // namespace

// Several SingleInstance objects in this one process play the separate copies of the program. They
// meet only through the lock and socket files in a temporary directory, and whichever is
// constructed first is expected to hold the lock. Requests are received in the test's own event
// loop, so a test has to run that loop before it can see raiseRequested.
class SingleInstanceTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void firstHoldsTheLockPerName();
    void loginSessionsKeepApart_data();
    void loginSessionsKeepApart();
    void lockEndsWithTheInstance();
    void raiseRequestCarriesTheTitle_data();
    void raiseRequestCarriesTheTitle();
    void requestWithoutListenerIsDropped();
    void lockOfAKilledInstanceIsTakenOver();
    void staleSocketFileIsReplaced();
    void malformedRequestsAreDropped();
    void unusableDirectoryRunsAsFirst();
    void runtimeDirectoryChoice();

private:
    QString socketPath() const { return directory->filePath(name + QStringLiteral(".sock")); }
    std::unique_ptr<QTemporaryDir> directory;
};

// With XDG_SESSION_ID left at c2, say, the instances would use names with @c2 in them, and every
// test that relies on socketPath() or a plain .lock name would look at the wrong file.
void SingleInstanceTest::initTestCase()
{
    // Instances made without a session of their own take this process's.
    qunsetenv("XDG_SESSION_ID");
}

// Qt Test calls this before each test function and each data row. Replacing the pointer deletes
// the previous directory, so no lock or socket carries over.
void SingleInstanceTest::init()
{
    directory = std::make_unique<QTemporaryDir>();
    QVERIFY(directory->isValid());
}

void SingleInstanceTest::firstHoldsTheLockPerName()
{
    // The order of construction decides the roles. All of the objects live to the end of the
    // function, so the lock is still held when the checks run.
    SingleInstance first(name, directory->path());
    SingleInstance second(name, directory->path());
    SingleInstance renamedCopy(name + QStringLiteral("-copy"), directory->path());
    // Another user is modelled by another directory: the same name in a different place must not
    // collide.
    QTemporaryDir otherUsersDirectory;
    SingleInstance otherUser(name, otherUsersDirectory.path());

    QVERIFY(!first.anotherInstanceRuns());
    QVERIFY(second.anotherInstanceRuns());
    QVERIFY(!renamedCopy.anotherInstanceRuns());
    QVERIFY(!otherUser.anotherInstanceRuns());
    // Only a later instance asks; the first has nobody to ask.
    QVERIFY(!first.askToRaise(QStringLiteral("x")));
}

void SingleInstanceTest::loginSessionsKeepApart_data()
{
    QTest::addColumn<QString>("firstSession");
    QTest::addColumn<QString>("secondSession");
    QTest::addColumn<bool>("oneInstance");
    QTest::addColumn<QStringList>("files");

    const auto filesOf = [](const QString &key) {
        return QStringList{name + u'@' + key + QStringLiteral(".lock"), name + u'@' + key + QStringLiteral(".sock")};
    };
    const QStringList perUser{name + QStringLiteral(".lock"), name + QStringLiteral(".sock")};
    // The limit is tested from both sides: a key of exactly this length gets files of its own,
    // while one character more must fall back to the files per user. The fallback rows pair the
    // unsafe key with an instance without a session, so sharing one lock proves the fallback.
    const QString longest(SingleInstance::MaxSessionLength, u'a');
    QTest::newRow("same session") << QStringLiteral("c2") << QStringLiteral("c2") << true << filesOf(QStringLiteral("c2"));
    QTest::newRow("other session") << QStringLiteral("c2") << QStringLiteral("7") << false
                                   << filesOf(QStringLiteral("c2")) + filesOf(QStringLiteral("7"));
    QTest::newRow("session and none") << QStringLiteral("c2") << QString() << false
                                      << filesOf(QStringLiteral("c2")) + perUser;
    QTest::newRow("neither in a session") << QString() << QString() << true << perUser;
    QTest::newRow("longest session") << longest << QString() << false << filesOf(longest) + perUser;
    // What logind never sets is taken for no session: the lock per user.
    for (const QString &unsafe : {QStringLiteral("../x"), QStringLiteral("a/b"), QStringLiteral("a b"),
                                  QStringLiteral("."), QStringLiteral("s\u00e9ance"), QStringLiteral("a\nb"),
                                  longest + u'a'})
        QTest::addRow("unsafe %s", unsafe.toUtf8().toPercentEncoding().constData())
            << unsafe << QString() << true << perUser;
}

void SingleInstanceTest::loginSessionsKeepApart()
{
    QFETCH(QString, firstSession);
    QFETCH(QString, secondSession);
    QFETCH(bool, oneInstance);
    QFETCH(QStringList, files);

    SingleInstance first(name, directory->path(), firstSession);
    // The spy is in place before the second instance exists, so no signal can be missed.
    QSignalSpy requests(&first, &SingleInstance::raiseRequested);
    SingleInstance second(name, directory->path(), secondSession);
    QVERIFY(!first.anotherInstanceRuns());
    QCOMPARE(second.anotherInstanceRuns(), oneInstance);
    // Nothing lands outside the directory or under another name.
    QStringList made = QDir(directory->path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    // The directory listing and the expected list come in different orders, so both are sorted.
    // The sockets appear in the listing only because of QDir::System.
    made.sort();
    files.sort();
    // Two files when both instances share a key, four when they don't.
    QCOMPARE(made, files);

    if (oneInstance) {
        QVERIFY(second.askToRaise(QStringLiteral("T")));
        // wait() succeeds only for a signal that comes after it is called. The request is
        // therefore sent first and handled by the first instance while the event loop runs here.
        QVERIFY(requests.wait(10000));
    }
}

void SingleInstanceTest::lockEndsWithTheInstance()
{
    {
        SingleInstance first(name, directory->path());
        QVERIFY(!first.anotherInstanceRuns());
        // Shows that the socket file was there at all; without this the check after the scope
        // could pass for an instance that never listened.
        QVERIFY(QFile::exists(socketPath()));
    }
    QVERIFY(!QFile::exists(socketPath()));
    // The earlier instance is destroyed by now, so getting the lock here shows that its destructor
    // let go of it.
    SingleInstance next(name, directory->path());
    QVERIFY(!next.anotherInstanceRuns());
}

void SingleInstanceTest::raiseRequestCarriesTheTitle_data()
{
    QTest::addColumn<QString>("title");
    QTest::newRow("English") << QStringLiteral("TAMSEL Firmup Utility");
    // Characters outside ASCII take several bytes each in UTF-8, so this row catches a title that
    // is cut or decoded wrongly on its way through the socket.
    QTest::newRow("Japanese") << QString::fromUtf8("TAMSELファームアップユーティリティ");
}

void SingleInstanceTest::raiseRequestCarriesTheTitle()
{
    QFETCH(QString, title);
    SingleInstance first(name, directory->path());
    QSignalSpy requests(&first, &SingleInstance::raiseRequested);
    SingleInstance second(name, directory->path());

    QVERIFY(second.askToRaise(title));
    QVERIFY(requests.wait(10000));
    // One request must give exactly one signal, not one per chunk of data read.
    QCOMPARE(requests.count(), 1);
    QCOMPARE(requests.at(0).at(0).toString(), title);
}

void SingleInstanceTest::requestWithoutListenerIsDropped()
{
    // Another instance holds the lock but does not listen yet (it is still
    // starting): the request cannot be delivered and nothing waits for it.
    QLockFile starting(directory->filePath(name + QStringLiteral(".lock")));
    // A time-out of 0 means try once and don't wait. The lock is held to the end of the function,
    // but no socket file is ever made.
    QVERIFY(starting.tryLock(0));

    SingleInstance second(name, directory->path());
    QVERIFY(second.anotherInstanceRuns());
    QVERIFY(!second.askToRaise(QStringLiteral("TAMSEL Firmup Utility")));
}

void SingleInstanceTest::lockOfAKilledInstanceIsTakenOver()
{
    // A child takes the lock and ends without letting go of it, as a killed
    // instance does: the lock file stays, naming a process that is gone.
    const QString lockPath = directory->filePath(name + QStringLiteral(".lock"));
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        // _exit() runs no destructors, so QLockFile never removes its file. The exit code tells
        // the parent whether the lock was taken: 0 for yes, 1 for no.
        QLockFile held(lockPath);
        ::_exit(held.tryLock(0) ? 0 : 1);
    }
    int status = 0;
    // The child must be reaped before the takeover: until then its process ID still exists, and
    // the lock would not yet name a process that is gone.
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    QVERIFY(QFile::exists(lockPath));

    SingleInstance first(name, directory->path());
    QVERIFY(!first.anotherInstanceRuns());
    QSignalSpy requests(&first, &SingleInstance::raiseRequested);
    SingleInstance second(name, directory->path());
    // The lock taken over must work like a fresh one: it keeps out a later instance, and requests
    // reach the new holder.
    QVERIFY(second.anotherInstanceRuns());
    QVERIFY(second.askToRaise(QStringLiteral("T")));
    QVERIFY(requests.wait(10000));
}

void SingleInstanceTest::staleSocketFileIsReplaced()
{
    // What a killed instance leaves behind: a socket file nobody listens on.
    {
        const QByteArray path = QFile::encodeName(socketPath());
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), path.size());
        const int dead = ::socket(AF_UNIX, SOCK_STREAM, 0);
        // bind() creates the socket file, and closing the descriptor does not remove it. As
        // listen() is never called, nobody can connect.
        QCOMPARE(::bind(dead, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
        ::close(dead);
        QVERIFY(QFile::exists(socketPath()));
        // Confirms the setup: the file exists, yet a connection to it is refused.
        QVERIFY(!connected(*connectClient(socketPath())));
    }

    SingleInstance first(name, directory->path());
    QVERIFY(!first.anotherInstanceRuns());
    QSignalSpy requests(&first, &SingleInstance::raiseRequested);
    SingleInstance second(name, directory->path());
    // Succeeds only if the first instance put a listening socket in place of the dead file.
    QVERIFY(second.askToRaise(QStringLiteral("T")));
    QVERIFY(requests.wait(10000));
}

void SingleInstanceTest::malformedRequestsAreDropped()
{
    SingleInstance first(name, directory->path());
    QSignalSpy requests(&first, &SingleInstance::raiseRequested);

    // The three bad clients stay open in local variables, so a disconnect seen below must come
    // from the instance.
    const auto empty = connectClient(socketPath());
    QVERIFY(connected(*empty) && send(*empty, "\n"));
    const auto flood = connectClient(socketPath());
    // No newline ever comes, so the instance has to give up on the amount of data alone.
    QVERIFY(connected(*flood) && send(*flood, QByteArray(4096, 'x')));
    const auto overlong = connectClient(socketPath());
    // This one does end properly, but the text before its newline is too long to be accepted.
    QVERIFY(connected(*overlong) && send(*overlong, QByteArray(2048, 'x') + '\n'));
    QTRY_VERIFY_WITH_TIMEOUT(!connected(*flood), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!connected(*empty), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!connected(*overlong), 10000);

    // Clients that connect and never finish a request fill every slot; the
    // oldest gives way, so a proper request still gets through.
    std::vector<std::unique_ptr<QLocalSocket>> silent;
    for (qsizetype i = 0; i < SingleInstance::MaxPendingRequests; ++i) {
        silent.push_back(connectClient(socketPath()));
        QVERIFY(connected(*silent.back()));
    }
    SingleInstance second(name, directory->path());
    // One connection more than there are slots, which forces the instance to drop a waiting
    // client.
    QVERIFY(second.askToRaise(QStringLiteral("after the junk")));
    // A count of 1 also shows that none of the three bad requests raised the signal.
    QTRY_COMPARE_WITH_TIMEOUT(requests.count(), 1, 10000);
    QCOMPARE(requests.at(0).at(0).toString(), QStringLiteral("after the junk"));
    QTRY_VERIFY_WITH_TIMEOUT(!connected(*silent.front()), 10000);
    // Only the oldest may go; the newest silent client must keep its connection.
    QVERIFY(connected(*silent.back()));
}

void SingleInstanceTest::unusableDirectoryRunsAsFirst()
{
    // The directory is never created, so no lock file can be made in it. The program must then
    // start without the single-instance check rather than refuse to run.
    const QString missing = directory->filePath(QStringLiteral("missing"));
    SingleInstance first(name, missing);
    SingleInstance second(name, missing);
    QVERIFY(!first.anotherInstanceRuns());
    QVERIFY(!second.anotherInstanceRuns());
    SingleInstance noDirectory(name, QString());
    QVERIFY(!noDirectory.anotherInstanceRuns());
}

void SingleInstanceTest::runtimeDirectoryChoice()
{
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    // qgetenv() gives an empty value both for an unset and for an empty variable; this flag tells
    // them apart when restoring.
    const bool wasSet = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
    // A failing QVERIFY or QCOMPARE returns at once, so a guard restores the variable on every way
    // out.
    const auto restore = qScopeGuard([&] {
        if (wasSet)
            qputenv("XDG_RUNTIME_DIR", saved);
        else
            qunsetenv("XDG_RUNTIME_DIR");
    });
    // For user ID 1000 this is /tmp/ondrel-1000.
    const QString fallback = QStringLiteral("/tmp/ondrel-%1").arg(::geteuid());

    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(directory->path()));
    QCOMPARE(SingleInstance::userRuntimeDirectory(), directory->path());

    // A directory that others may write to is not trusted.
    const QString shared = directory->filePath(QStringLiteral("shared"));
    QVERIFY(QDir().mkdir(shared));
    // The mode given to a new directory is cut down by the umask, so the write permission for
    // others is set explicitly.
    QVERIFY(::chmod(QFile::encodeName(shared).constData(), 0777) == 0);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(shared));
    QCOMPARE(SingleInstance::userRuntimeDirectory(), fallback);

    qunsetenv("XDG_RUNTIME_DIR");
    QCOMPARE(SingleInstance::userRuntimeDirectory(), fallback);
    struct stat info {};
    // lstat() does not follow links, so a symbolic link at this path would fail the directory
    // check that follows.
    QCOMPARE(::lstat(QFile::encodeName(fallback).constData(), &info), 0);
    QVERIFY(S_ISDIR(info.st_mode));
    QCOMPARE(info.st_uid, ::geteuid());
    // The mask picks the bits for group and others: mode 0700 leaves 0, while 0755 would leave 055
    // and fail.
    QCOMPARE(info.st_mode & 0077, 0u);
}

// Provides a QCoreApplication, whose event loop the sockets and signal spies need, without
// requiring a display.
QTEST_GUILESS_MAIN(SingleInstanceTest)

#include "SingleInstanceTest.moc"
