// SPDX-License-Identifier: MIT
// Paths that another user could tamper with: a program that writes refuses
// them, naming the path and the fault; a reader reads and warns once.
#include "LedgerFixture.h"

#include <QDir>
#include <QFile>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Checks which file modes, owners and links make a ledger refuse to write. Each case first writes
// a sound ledger with one device, then spoils one thing about it or its surroundings and returns
// the ledger's path. The parameterized test opens that path twice, first to write, which must
// fail, then to read, which must work with a single warning. A last test shows the permissions
// that must not be refused. The cases that change an owner use this uid and run only as root.
constexpr uid_t anotherUser = 65534; // nobody

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

// A ledger with one device, written and closed.
void writeLedger(const QString &file)
{
    Ledger ledger(file);
    ASSERT_LEDGER_OK(ledger.recordSighting({QStringLiteral("02:00:00:00:00:01"), {}, {}, {}, {}, {}}));
}

struct UnsafeCase {
    std::string name;
    // Makes the ledger at `folder` unsafe and gives its path.
    std::function<QString(const QString &folder)> make;
    QString fault;         // in the message, after the path it names
    QString named;         // the path the message names, relative to the folder
    bool needsRoot = false; // only root can give a file to another user
};

class UnsafeLedgerPath : public LedgerTest, public testing::WithParamInterface<UnsafeCase> {
};

// The ledger made by the case holds device ...:01 and the refused writer tries to add ...:02. The
// reader's count of one device therefore proves both that the old record is readable and that
// nothing was added.
TEST_P(UnsafeLedgerPath, IsRefusedForWritingAndReadWithOneWarning)
{
    // This comes before make(), whose lchown() would fail the test for an ordinary user.
    if (GetParam().needsRoot && ::geteuid() != 0)
        GTEST_SKIP() << "only root can give a file to another user";
    const QString file = GetParam().make(folder.path());
    const QString named = inFolder(GetParam().named);

    Ledger writer(file, LedgerOptions{false, true});
    const LedgerStatus written = writer.recordSighting({QStringLiteral("02:00:00:00:00:02"), {}, {}, {}, {}, {}});
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error().kind, LedgerErrorKind::Unavailable);
    EXPECT_TRUE(written.error().message.contains(named + u' ' + GetParam().fault)) << written.error().message.toStdString();
    // The refusal is not used up by the first failed write: opening the same object for writing
    // fails too.
    EXPECT_FALSE(writer.openForWriting().ok());
    // A refused writer reports through its error alone and leaves no notice.
    EXPECT_TRUE(writer.takeNotices().isEmpty());

    // The options are the defaults, with which the last test writes, so only the calls made here
    // turn this object into a reader.
    Ledger reader(file);
    EXPECT_EQ(valueOf(reader.devices()).size(), 1) << "the writer wrote nothing";
    EXPECT_EQ(valueOf(reader.history()).size(), 0);
    const QList<LedgerNotice> notices = reader.takeNotices();
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices.at(0).kind, LedgerNotice::Kind::Warning);
    const QString said = notices.at(0).message;
    // The warning opens with the ledger's path and also names the faulty one. The two differ when
    // the fault lies in the folder, the lock file, the -wal file or the .runs folder.
    EXPECT_TRUE(said.startsWith(QStringLiteral("warning: the ledger %1").arg(file))) << said.toStdString();
    EXPECT_TRUE(said.contains(named + u' ' + GetParam().fault)) << said.toStdString();
    // The first warning was already taken above, so a second one from this read would show up as a
    // new notice.
    EXPECT_EQ(valueOf(reader.devices()).size(), 1);
    EXPECT_TRUE(reader.takeNotices().isEmpty()) << "once";
}

QString ledgerIn(const QString &folder)
{
    const QString file = folder + QStringLiteral("/ledger.sqlite");
    writeLedger(file);
    return file;
}

// The target is an ordinary ledger written under its own name, which leaves the link as the only
// fault. The message must name the link, not the target.
QString symbolicLink(const QString &folder)
{
    const QString target = folder + QStringLiteral("/elsewhere.sqlite");
    writeLedger(target);
    const QString link = folder + QStringLiteral("/ledger.sqlite");
    EXPECT_TRUE(QFile::link(target, link));
    return link;
}

// Returns the path so that a case can wrap ledgerIn() in it. chmod() sets the mode exactly,
// whatever umask the file was made under.
QString withMode(const QString &path, mode_t mode)
{
    EXPECT_EQ(::chmod(encoded(path).constData(), mode), 0) << path.toStdString();
    return path;
}

// lchown() does not follow a symbolic link. The path comes back unchanged, so the .runs case,
// which appends those five characters, has to chop them off again to return the ledger's path.
QString ownedByAnotherUser(const QString &path)
{
    EXPECT_EQ(::lchown(encoded(path).constData(), anotherUser, anotherUser), 0) << path.toStdString();
    return path;
}

// The ledger in a folder under the test's own, with that folder's mode.
QString inFolderOfMode(const QString &folder, mode_t mode)
{
    // The mode is set only after the ledger is written. With 0777 in place earlier, the setup
    // would run into the very refusal that the test is about.
    const QString shared = folder + QStringLiteral("/shared");
    EXPECT_TRUE(QDir().mkdir(shared));
    const QString file = ledgerIn(shared);
    withMode(shared, mode);
    return file;
}

// The fault text holds the mode or uid found, so each case pins the exact reason. 0660 and 0606
// test the group's and the others' write bit separately. For folder_writable_by_others the message
// must contain the test folder's path, then "/shared can be written by group or others (mode
// 0777)".
INSTANTIATE_TEST_SUITE_P(
    Paths, UnsafeLedgerPath,
    testing::Values(
        UnsafeCase{"symbolic_link", symbolicLink, QStringLiteral("is a symbolic link"), QStringLiteral("ledger.sqlite")},
        UnsafeCase{"file_writable_by_group",
                   [](const QString &folder) { return withMode(ledgerIn(folder), 0660); },
                   QStringLiteral("can be written by group or others (mode 0660)"), QStringLiteral("ledger.sqlite")},
        UnsafeCase{"file_writable_by_others",
                   [](const QString &folder) { return withMode(ledgerIn(folder), 0606); },
                   QStringLiteral("can be written by group or others (mode 0606)"), QStringLiteral("ledger.sqlite")},
        UnsafeCase{"file_of_another_user",
                   [](const QString &folder) { return ownedByAnotherUser(ledgerIn(folder)); },
                   QStringLiteral("belongs to another user (uid 65534)"), QStringLiteral("ledger.sqlite"), true},
        UnsafeCase{"lock_file_of_another_user",
                   [](const QString &folder) {
                       // The lock file is already there once ledgerIn() returns; lchown() would
                       // fail on a missing one.
                       const QString file = ledgerIn(folder);
                       ownedByAnotherUser(file + QStringLiteral(".lock"));
                       return file;
                   },
                   QStringLiteral("belongs to another user (uid 65534)"), QStringLiteral("ledger.sqlite.lock"), true},
        UnsafeCase{"wal_writable_by_others",
                   [](const QString &folder) {
                       // The case makes the -wal file itself, empty, and so does not depend on
                       // what the closed ledger left behind.
                       const QString file = ledgerIn(folder);
                       QFile wal(file + QStringLiteral("-wal"));
                       EXPECT_TRUE(wal.open(QIODevice::WriteOnly));
                       withMode(wal.fileName(), 0666);
                       return file;
                   },
                   QStringLiteral("can be written by group or others (mode 0666)"), QStringLiteral("ledger.sqlite-wal")},
        UnsafeCase{"runs_folder_of_another_user",
                   [](const QString &folder) { return ownedByAnotherUser(ledgerIn(folder) + QStringLiteral(".runs")).chopped(5); },
                   QStringLiteral("belongs to another user (uid 65534)"), QStringLiteral("ledger.sqlite.runs"), true},
        UnsafeCase{"folder_writable_by_others",
                   [](const QString &folder) { return inFolderOfMode(folder, 0777); },
                   QStringLiteral("can be written by group or others (mode 0777)"), QStringLiteral("shared")},
        UnsafeCase{"folder_of_another_user",
                   [](const QString &folder) {
                       // 0755 gives group and others no write bit, so the owner is the only fault
                       // left to find.
                       const QString file = inFolderOfMode(folder, 0755);
                       ownedByAnotherUser(folder + QStringLiteral("/shared"));
                       return file;
                   },
                   QStringLiteral("belongs to another user (uid 65534)"), QStringLiteral("shared"), true}),
    caseName<UnsafeCase>);

using SafeLedgerPath = LedgerTest;

// A folder that everyone may write with the sticky bit (as /tmp) is fine when
// the ledger's own files are the user's; so is a file others may read.
TEST_F(SafeLedgerPath, AStickyFolderLikeTmpAndAReadableFileAreFine)
{
    // The sticky bit is the only difference from the refused 0777 folder: with it, users cannot
    // rename or delete files there that belong to someone else.
    const QString file = inFolderOfMode(folder.path(), 01777);
    withMode(file, 0644);
    Ledger writer(file);
    ASSERT_LEDGER_OK(writer.recordSighting({QStringLiteral("02:00:00:00:00:02"), {}, {}, {}, {}, {}}));
    // One device comes from the setup and one from the write above.
    EXPECT_EQ(valueOf(writer.devices()).size(), 2);
    EXPECT_TRUE(writer.takeNotices().isEmpty());
}

} // namespace
