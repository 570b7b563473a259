// SPDX-License-Identifier: MIT
// Where the ledger lives, the modes of what it makes, and a place it cannot write.
#include "LedgerFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Sets or unsets an environment variable for the lifetime of the object.
class ScopedEnvironment {
public:
    // The old value is read in the initializer list, before the body changes the variable. The
    // optional keeps "unset" apart from "set but empty", both for the new value and for the one to
    // restore.
    ScopedEnvironment(const char *variable, const std::optional<QByteArray> &value)
        : name(variable), saved(qEnvironmentVariableIsSet(variable) ? std::optional(qgetenv(variable)) : std::nullopt)
    {
        value ? qputenv(name, *value) : qunsetenv(name);
    }
    // Puts back the earlier value, or removes the variable if it was not set before, so the tests
    // that follow see the environment as it was.
    ~ScopedEnvironment() { saved ? qputenv(name, *saved) : qunsetenv(name); }

private:
    // Only the pointer is kept, and the destructor reads it again, so the name must outlive the
    // object. The string literals used here do.
    const char *name;
    std::optional<QByteArray> saved;
};

class ScopedUmask {
public:
    // umask() sets the new mask and returns the old one in the same call, so that one call both
    // changes and saves it. The mask belongs to the whole process, hence the destructor that
    // restores it.
    explicit ScopedUmask(mode_t mask) : saved(::umask(mask)) {}
    ~ScopedUmask() { ::umask(saved); }

private:
    mode_t saved;
};

mode_t modeOf(const QString &path)
{
    struct stat status {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0) << path.toStdString();
    // Drops the file type bits and keeps the permission bits with setuid, setgid and sticky, so
    // the result compares directly with values like 0700. If stat() fails, the mode is 0 and the
    // failure is already reported.
    return status.st_mode & 07777;
}

struct DefaultPathCase {
    std::string name;
    // An empty value is a case of its own: the variable is then set, but to nothing, and must be
    // treated like an unset one.
    std::optional<QByteArray> stateHome; // none: unset
    bool underStateHome;
};

class DefaultPath : public LedgerTest, public testing::WithParamInterface<DefaultPathCase> {
};

TEST_P(DefaultPath, FollowsXdgStateHomeOnlyWhenItIsAnAbsolutePath)
{
    const QString home = inFolder(QStringLiteral("home"));
    // HOME points into the test's folder, so the fallback path can be checked without touching the
    // real home folder. The folder itself is not made, which the last check relies on.
    const ScopedEnvironment homeVariable("HOME", QFile::encodeName(home));
    std::optional<QByteArray> stateHome = GetParam().stateHome;
    // The table cannot know the test's folder, so its "/" only marks the absolute case and is
    // replaced here by a real path. The relative and the empty value go through unchanged.
    if (stateHome && stateHome->startsWith('/'))
        stateHome = QFile::encodeName(inFolder(QStringLiteral("state")));
    const ScopedEnvironment stateVariable("XDG_STATE_HOME", stateHome);

    const QString expected = GetParam().underStateHome
        ? inFolder(QStringLiteral("state/tamsel-firmup/ledger.sqlite"))
        : home + QStringLiteral("/.local/state/tamsel-firmup/ledger.sqlite");
    EXPECT_EQ(Ledger::defaultPath(), expected);
    {
        // Constructing a ledger and destroying it touches no file.
        Ledger ledger;
        EXPECT_EQ(ledger.path(), expected);
    }
    // Checked after the ledger is gone, so this covers its constructor, path() and its destructor.
    EXPECT_FALSE(QFileInfo::exists(inFolder(QStringLiteral("state"))));
    EXPECT_FALSE(QFileInfo::exists(home));
}

INSTANTIATE_TEST_SUITE_P(Environment, DefaultPath,
                         testing::Values(DefaultPathCase{"absolute", QByteArray("/"), true},
                                         DefaultPathCase{"unset", std::nullopt, false},
                                         DefaultPathCase{"empty", QByteArray(), false},
                                         DefaultPathCase{"relative", QByteArray("state"), false}),
                         caseName<DefaultPathCase>);

using LedgerFiles = LedgerTest;

// The folders it makes are 0700 and its files 0600 whatever the umask, the
// -wal and -shm files that SQLite makes included; the file is in WAL mode.
TEST_F(LedgerFiles, AreMadePrivateWhateverTheUmask)
{
    // With a mask of 0 nothing is taken away from the modes asked for, so a file made with the
    // usual 0666 would show up as 0666. Set before the first write, because that is when the
    // folders and files are made.
    const ScopedUmask permissive(0);
    const QString file = inFolder(QStringLiteral("given/deeper/ledger.sqlite"));
    // Must stay open until the modes are read: SQLite removes the -wal and -shm files when the
    // last connection to the database closes.
    Ledger ledger(file);
    ASSERT_LEDGER_OK(ledger.beginOperation(operationStart(QStringLiteral("update"), {}, {}, {})));

    EXPECT_EQ(modeOf(inFolder(QStringLiteral("given"))), 0700u);
    EXPECT_EQ(modeOf(inFolder(QStringLiteral("given/deeper"))), 0700u);
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        EXPECT_EQ(modeOf(file + suffix), 0600u) << suffix.toStdString();
    EXPECT_EQ(modeOf(folder.path()), 0700u) << "a folder already there keeps its mode";

    // WAL mode is stored in the database file, so a second connection reports it without having
    // set it.
    RawDatabase raw(file);
    EXPECT_EQ(raw.value(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
}

// A file already there keeps its mode.
TEST_F(LedgerFiles, AnExistingFileKeepsItsMode)
{
    {
        // An empty file is enough, as SQLite takes a file of zero length for a new database. The
        // block closes it before the ledger opens it.
        QFile existing(path());
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    }
    // Gives 0640, which differs from the 0600 of a file the ledger makes itself, so a mode reset
    // to 0600 would be noticed.
    ASSERT_TRUE(QFile::setPermissions(path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    Ledger ledger(path());
    ASSERT_LEDGER_OK(ledger.recordSighting({QStringLiteral("02:00:00:00:00:01"), {}, {}, {}, {}, {}}));
    EXPECT_EQ(modeOf(path()), 0640u);
}

struct UnwritableCase {
    std::string name;
    // A function and not a text, because the path lies in the test's own folder and the place must
    // first be set up there.
    std::function<QString(const QString &folder)> makePath; // gives the ledger's path
    bool needsRegularUser;  // the permission bits do not stop root
    LedgerErrorKind writeError;
    int operationsOnFile = 0; // what reading still finds
};

class UnwritableLedger : public LedgerTest, public testing::WithParamInterface<UnwritableCase> {
};

// Every write gives an error value naming the file; reading finds what the
// file holds, nothing when there is none.
TEST_P(UnwritableLedger, GivesErrorValuesForWrites)
{
    if (GetParam().needsRegularUser && ::geteuid() == 0)
        GTEST_SKIP() << "root writes whatever the permission bits say; the regular-file case covers root";
    const QString file = GetParam().makePath(folder.path());
    Ledger ledger(file);

    // The lambdas are called on the spot, so the four writes run in this order while the list is
    // built. Each gives its error or none, and one loop can then check them all by name.
    const std::vector<std::pair<const char *, std::optional<LedgerError>>> writes{
        {"recordSighting", [&]() -> std::optional<LedgerError> {
             const LedgerStatus status = ledger.recordSighting({QStringLiteral("02:00:00:00:00:01"), {}, {}, {}, {}, {}});
             return status.ok() ? std::nullopt : std::optional(status.error());
         }()},
        {"beginOperation", [&]() -> std::optional<LedgerError> {
             const LedgerResult<qint64> id = ledger.beginOperation(operationStart(QStringLiteral("update"), {}, {}, {}));
             return id.ok() ? std::nullopt : std::optional(id.error());
         }()},
        {"completeOperation", [&]() -> std::optional<LedgerError> {
             // 1 is the id of the operation that aReadOnlyFile() leaves behind. In the other
             // places there is no such operation, and the error must still be the one about the
             // place.
             const LedgerStatus status = ledger.completeOperation(1, OperationEnd{});
             return status.ok() ? std::nullopt : std::optional(status.error());
         }()},
        {"recordVerification", [&]() -> std::optional<LedgerError> {
             const LedgerStatus status = ledger.recordVerification(verification(1, QStringLiteral("confirmed")));
             return status.ok() ? std::nullopt : std::optional(status.error());
         }()},
    };
    for (const auto &[call, error] : writes) {
        // Stops at a write that went through, since the lines below read the error.
        ASSERT_TRUE(error.has_value()) << call;
        EXPECT_EQ(error->kind, GetParam().writeError) << call << ": " << error->message.toStdString();
        EXPECT_TRUE(error->message.contains(file)) << call << ": " << error->message.toStdString();
    }
    // Comes after the failed writes, so it also shows that none of them left an operation: one is
    // found in the read-only file, none elsewhere.
    EXPECT_EQ(valueOf(ledger.history()).size(), GetParam().operationsOnFile);
}

// The path treats a regular file as a folder. No folder can be made there whatever the user's
// rights, so this case needs no regular user.
QString underARegularFile(const QString &folder)
{
    QFile plain(folder + QStringLiteral("/plain-file"));
    EXPECT_TRUE(plain.open(QIODevice::WriteOnly));
    return plain.fileName() + QStringLiteral("/ledger.sqlite");
}

QString inAReadOnlyFolder(const QString &folder)
{
    const QString readOnly = folder + QStringLiteral("/read-only");
    EXPECT_TRUE(QDir(folder).mkdir(QStringLiteral("read-only")));
    // Mode 0500: the folder can be entered and listed, but nothing can be created in it.
    EXPECT_TRUE(QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ExeOwner));
    return readOnly + QStringLiteral("/ledger.sqlite");
}

QString aReadOnlyFile(const QString &folder)
{
    const QString file = folder + QStringLiteral("/ledger.sqlite");
    {
        // Fills the file while it can still be written. The block closes the ledger before the
        // mode is changed, and the id must be 1 because the test completes and verifies operation
        // 1.
        Ledger ledger(file);
        EXPECT_EQ(valueOf(ledger.beginOperation(operationStart(QStringLiteral("update"), {}, {}, {}))), 1);
    }
    EXPECT_TRUE(QFile::setPermissions(file, QFile::ReadOwner));
    return file;
}

// The first two places hold no ledger and cannot take one, which gives Unavailable. In the third
// the file is there and readable, so a write gives Failed and reading still finds its one
// operation.
INSTANTIATE_TEST_SUITE_P(
    Places, UnwritableLedger,
    testing::Values(UnwritableCase{"folder_is_a_regular_file", underARegularFile, false, LedgerErrorKind::Unavailable},
                    UnwritableCase{"folder_without_write_permission", inAReadOnlyFolder, true,
                                   LedgerErrorKind::Unavailable},
                    UnwritableCase{"read_only_file", aReadOnlyFile, true, LedgerErrorKind::Failed, 1}),
    caseName<UnwritableCase>);

} // namespace
