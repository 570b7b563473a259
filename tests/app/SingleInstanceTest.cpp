#include "app/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

const QString name = QStringLiteral("tamsel-firmup");

// A raw client of the instance's socket, for requests that a well-behaved
// second instance never sends.
class RawClient {
public:
    explicit RawClient(const QString &socketPath)
    {
        const QByteArray path = QFile::encodeName(socketPath);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), path.size());
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        connected = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    }
    ~RawClient() { ::close(fd); }
    RawClient(const RawClient &) = delete;
    RawClient &operator=(const RawClient &) = delete;

    bool send(const QByteArray &bytes) const
    {
        return ::send(fd, bytes.constData(), bytes.size(), MSG_NOSIGNAL) == bytes.size();
    }
    // True once the other side has closed the connection.
    bool closedByPeer() const
    {
        char byte;
        return ::recv(fd, &byte, 1, MSG_DONTWAIT) == 0;
    }

    int fd = -1;
    bool connected = false;
};

} // namespace

class SingleInstanceTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void firstHoldsTheLockPerName();
    void lockEndsWithTheInstance();
    void raiseRequestCarriesTheTitle_data();
    void raiseRequestCarriesTheTitle();
    void requestWithoutListenerIsDropped();
    void staleSocketFileIsReplaced();
    void malformedRequestsAreDropped();
    void unusableDirectoryRunsAsFirst();
    void runtimeDirectoryChoice();

private:
    QString socketPath() const { return directory->filePath(name + QStringLiteral(".sock")); }
    std::unique_ptr<QTemporaryDir> directory;
};

void SingleInstanceTest::init()
{
    directory = std::make_unique<QTemporaryDir>();
    QVERIFY(directory->isValid());
}

void SingleInstanceTest::firstHoldsTheLockPerName()
{
    SingleInstance first(name, directory->path());
    SingleInstance second(name, directory->path());
    SingleInstance renamedCopy(name + QStringLiteral("-copy"), directory->path());
    QTemporaryDir otherUsersDirectory;
    SingleInstance otherUser(name, otherUsersDirectory.path());

    QVERIFY(!first.anotherInstanceRuns());
    QVERIFY(second.anotherInstanceRuns());
    QVERIFY(!renamedCopy.anotherInstanceRuns());
    QVERIFY(!otherUser.anotherInstanceRuns());
    // Only a later instance asks; the first has nobody to ask.
    QVERIFY(!first.askToRaise(QStringLiteral("x")));
}

void SingleInstanceTest::lockEndsWithTheInstance()
{
    {
        SingleInstance first(name, directory->path());
        QVERIFY(!first.anotherInstanceRuns());
        QVERIFY(QFile::exists(socketPath()));
    }
    QVERIFY(!QFile::exists(socketPath()));
    SingleInstance next(name, directory->path());
    QVERIFY(!next.anotherInstanceRuns());
}

void SingleInstanceTest::raiseRequestCarriesTheTitle_data()
{
    QTest::addColumn<QString>("title");
    QTest::newRow("English") << QStringLiteral("TAMSEL Firmup Utility");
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
    QCOMPARE(requests.count(), 1);
    QCOMPARE(requests.at(0).at(0).toString(), title);
}

void SingleInstanceTest::requestWithoutListenerIsDropped()
{
    // Another instance holds the lock but does not listen yet (it is still
    // starting): the request cannot be delivered and nothing waits for it.
    const QByteArray lockPath = QFile::encodeName(directory->filePath(name + QStringLiteral(".lock")));
    const int lock = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    QVERIFY(lock >= 0);
    QCOMPARE(::flock(lock, LOCK_EX | LOCK_NB), 0);

    SingleInstance second(name, directory->path());
    QVERIFY(second.anotherInstanceRuns());
    QVERIFY(!second.askToRaise(QStringLiteral("TAMSEL Firmup Utility")));
    ::close(lock);
}

void SingleInstanceTest::staleSocketFileIsReplaced()
{
    // What a killed instance leaves behind: a socket file nobody listens on.
    {
        RawClient probe(socketPath());
        QVERIFY(!probe.connected);
        const QByteArray path = QFile::encodeName(socketPath());
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), path.size());
        const int dead = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QCOMPARE(::bind(dead, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
        ::close(dead);
        QVERIFY(QFile::exists(socketPath()));
    }

    SingleInstance first(name, directory->path());
    QVERIFY(!first.anotherInstanceRuns());
    QSignalSpy requests(&first, &SingleInstance::raiseRequested);
    SingleInstance second(name, directory->path());
    QVERIFY(second.askToRaise(QStringLiteral("T")));
    QVERIFY(requests.wait(10000));
}

void SingleInstanceTest::malformedRequestsAreDropped()
{
    SingleInstance first(name, directory->path());
    QSignalSpy requests(&first, &SingleInstance::raiseRequested);

    RawClient empty(socketPath());
    QVERIFY(empty.connected && empty.send("\n"));
    RawClient flood(socketPath());
    QVERIFY(flood.connected && flood.send(QByteArray(4096, 'x')));
    QTRY_VERIFY_WITH_TIMEOUT(flood.closedByPeer(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(empty.closedByPeer(), 10000);

    // Clients that connect and never finish a request fill every slot; the
    // oldest gives way, so a proper request still gets through.
    std::vector<std::unique_ptr<RawClient>> silent;
    for (std::size_t i = 0; i < SingleInstance::MaxPendingRequests; ++i) {
        silent.push_back(std::make_unique<RawClient>(socketPath()));
        QVERIFY(silent.back()->connected);
    }
    SingleInstance second(name, directory->path());
    QVERIFY(second.askToRaise(QStringLiteral("after the junk")));
    QTRY_COMPARE_WITH_TIMEOUT(requests.count(), 1, 10000);
    QCOMPARE(requests.at(0).at(0).toString(), QStringLiteral("after the junk"));
    QTRY_VERIFY_WITH_TIMEOUT(silent.front()->closedByPeer(), 10000);
    QVERIFY(!silent.back()->closedByPeer());
}

void SingleInstanceTest::unusableDirectoryRunsAsFirst()
{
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
    const bool wasSet = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
    const auto restore = qScopeGuard([&] {
        if (wasSet)
            qputenv("XDG_RUNTIME_DIR", saved);
        else
            qunsetenv("XDG_RUNTIME_DIR");
    });
    const QString fallback = QStringLiteral("/tmp/ondrel-%1").arg(::geteuid());

    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(directory->path()));
    QCOMPARE(SingleInstance::userRuntimeDirectory(), directory->path());

    // A directory that others may write to is not trusted.
    const QString shared = directory->filePath(QStringLiteral("shared"));
    QVERIFY(QDir().mkdir(shared));
    QVERIFY(::chmod(QFile::encodeName(shared).constData(), 0777) == 0);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(shared));
    QCOMPARE(SingleInstance::userRuntimeDirectory(), fallback);

    qunsetenv("XDG_RUNTIME_DIR");
    QCOMPARE(SingleInstance::userRuntimeDirectory(), fallback);
    struct stat info {};
    QCOMPARE(::lstat(QFile::encodeName(fallback).constData(), &info), 0);
    QVERIFY(S_ISDIR(info.st_mode));
    QCOMPARE(info.st_uid, ::geteuid());
    QCOMPARE(info.st_mode & 0077, 0u);
}

QTEST_GUILESS_MAIN(SingleInstanceTest)

#include "SingleInstanceTest.moc"
