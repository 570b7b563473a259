// SPDX-License-Identifier: MIT
#include "SettingsDirs.h"
#include "support/GTestNames.h"
#include "update/FirmwareSettings.h"

#include "channel/ControlCharacter.h"

#include <QScopeGuard>

#include <cerrno>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Gives each test its own `dirs`, because gtest builds a new fixture object per test.
// loadFirmwareSettings() takes no argument: it finds the "user" and "system" files that a test
// writes through `dirs`, and a test that writes neither sees both as absent.
class SettingsFiles : public testing::Test {
protected:
    // A fatal failure in SetUp() keeps gtest from running the test body, so no test goes on
    // without its directories.
    void SetUp() override { ASSERT_TRUE(dirs.valid()); }

    // One entry per line of the notice. Empty parts are dropped, so a final line break or a blank
    // line does not count.
    static QStringList noticeLines(const FirmwareSettings &settings)
    {
        return missingSettingsNotice(settings).split(u'\n', Qt::SkipEmptyParts);
    }

    SettingsDirs dirs;
};

// Three keys have built-in values; the two hosts and the password have none and stay empty. Files
// that do not exist are listed as absent, the user's first, and are not a read problem.
TEST_F(SettingsFiles, DefaultsWithoutAnyFile)
{
    const FirmwareSettings s = loadFirmwareSettings();
    EXPECT_EQ(s.absentFiles, (QStringList{dirs.fileOf("user"), dirs.fileOf("system")}));
    EXPECT_EQ(s.firmwareServerHost, QString());
    EXPECT_EQ(s.firmwareServerDirectory, u"tamselfirm"_s);
    EXPECT_EQ(s.firmwareServerUser, u"download_user"_s);
    EXPECT_EQ(s.firmwareServerPassword, QString());
    EXPECT_EQ(s.firmwareImageName, u"wifly3-400.img"_s);
    EXPECT_EQ(s.reachabilityHost, QString());
    EXPECT_TRUE(s.readProblems.isEmpty());
}

// The files are merged key by key, not file by file: for each key the user's file comes first,
// then the system file, then the built-in value. Here the host comes from the user's file although
// both set it, the directory from the system file, and the server user from the default because
// neither file names it.
TEST_F(SettingsFiles, UserFileFirstThenSystemFile)
{
    dirs.write("system", "FirmwareServerHost=ftp.system.example\n"
                         "FirmwareServerDirectory=sysdir\n"
                         "FirmwareServerPassword=system-placeholder\n"
                         "ReachabilityHost=ping.system.example\n");
    // FirmwareImageName has a built-in value too, so this line also shows that a file overrides a
    // default.
    dirs.write("user", "FirmwareServerHost=ftp.user.example\n"
                       "FirmwareImageName=user.img\n");

    const FirmwareSettings s = loadFirmwareSettings();
    EXPECT_EQ(s.firmwareServerHost, u"ftp.user.example"_s);
    EXPECT_EQ(s.firmwareServerDirectory, u"sysdir"_s);
    EXPECT_EQ(s.firmwareServerUser, u"download_user"_s);
    EXPECT_EQ(s.firmwareServerPassword, u"system-placeholder"_s);
    EXPECT_EQ(s.firmwareImageName, u"user.img"_s);
    EXPECT_EQ(s.reachabilityHost, u"ping.system.example"_s);
    // No key is left empty and nothing was misread, so there is nothing to report and both the
    // update and the download may start.
    EXPECT_TRUE(missingSettingsNotice(s).isEmpty());
    EXPECT_TRUE(updateMayStart(s));
    EXPECT_TRUE(downloadMayStart(s));
}

// The ledger's retention is a known key, optional, and the user's file comes
// first; where it was set is kept for a message about its value.
TEST_F(SettingsFiles, LedgerRetentionDaysIsKnownAndOptional)
{
    dirs.write("system", "ReachabilityHost=ping.system.example\nLedgerRetentionDays=90\n");
    FirmwareSettings s = loadFirmwareSettings();
    EXPECT_EQ(s.ledgerRetentionDays, u"90"_s);
    // The place is written as path, colon and line number. The key stands on the second line of
    // the system file, hence ":2".
    EXPECT_EQ(s.ledgerRetentionDaysSetAt, dirs.fileOf("system") + u":2"_s);
    EXPECT_TRUE(s.readProblems.isEmpty());
    EXPECT_TRUE(updateMayStart(s));

    // The system file still says 90. Both the value and the place must now come from the user's
    // file, or a message would send the reader to the wrong line.
    dirs.write("user", "LedgerRetentionDays=30\n");
    s = loadFirmwareSettings();
    EXPECT_EQ(s.ledgerRetentionDays, u"30"_s);
    EXPECT_EQ(s.ledgerRetentionDaysSetAt, dirs.fileOf("user") + u":1"_s);

    // Replaces the user's file with one that exists but sets no key. The system file loses the key
    // as well, so no earlier value may linger.
    dirs.write("user", "\n");
    dirs.write("system", "ReachabilityHost=ping.system.example\n");
    s = loadFirmwareSettings();
    EXPECT_TRUE(s.ledgerRetentionDays.isEmpty());
    EXPECT_FALSE(missingSettingsNotice(s).contains(u"LedgerRetentionDays"_s)) << "no file needs to set it";
}

// The shipped file goes in the system place. It must parse without a problem or a warning and
// leave exactly three keys for the site to fill in. Until then neither an update nor a download
// may start.
TEST_F(SettingsFiles, ShippedFileLeavesOnlySiteValuesToFillIn)
{
    dirs.writeShippedFile("system");

    const FirmwareSettings s = loadFirmwareSettings();
    EXPECT_EQ(s.firmwareServerDirectory, u"tamselfirm"_s);
    EXPECT_EQ(s.firmwareServerUser, u"download_user"_s);
    EXPECT_EQ(s.firmwareImageName, u"wifly3-400.img"_s);
    EXPECT_TRUE(s.readProblems.isEmpty()) << missingSettingsNotice(s).toStdString();
    EXPECT_TRUE(s.warnings.isEmpty()) << missingSettingsNotice(s).toStdString();
    EXPECT_FALSE(updateMayStart(s));
    EXPECT_FALSE(downloadMayStart(s));

    const QStringList lines = noticeLines(s);
    ASSERT_EQ(lines.size(), 3) << missingSettingsNotice(s).toStdString();
    const char *const keys[] = {"FirmwareServerHost", "FirmwareServerPassword", "ReachabilityHost"};
    for (int i = 0; i < 3; ++i) {
        // Checking the start of each line also fixes the order of the keys. Each line then has to
        // name both files, as the value may go in either.
        EXPECT_TRUE(lines.at(i).startsWith(QLatin1StringView(keys[i]))) << lines.at(i).toStdString();
        EXPECT_TRUE(lines.at(i).contains(dirs.fileOf("user"))) << lines.at(i).toStdString();
        EXPECT_TRUE(lines.at(i).contains(dirs.fileOf("system"))) << lines.at(i).toStdString();
    }
}

// A key set to nothing counts as set: the empty FirmwareServerDirectory replaces the default
// "tamselfirm" and is reported. The server user and the image name, which the file does not
// mention, keep their defaults and add no line.
TEST_F(SettingsFiles, NoticeNamesEmptiedDefaultsButNeverAValue)
{
    dirs.write("user", "FirmwareServerHost=ftp.user.example\n"
                       "FirmwareServerDirectory=\n"
                       "FirmwareServerPassword=placeholder-value\n"
                       "ReachabilityHost=ping.user.example\n");
    const FirmwareSettings s = loadFirmwareSettings();
    const QString notice = missingSettingsNotice(s);
    const QStringList lines = noticeLines(s);
    ASSERT_EQ(lines.size(), 1) << notice.toStdString();
    EXPECT_TRUE(lines.first().startsWith(u"FirmwareServerDirectory"_s)) << notice.toStdString();
    // The password and the host are set in the file, so their values could leak into the text; the
    // notice may give key names and paths only.
    EXPECT_FALSE(notice.contains(u"placeholder-value"_s));
    EXPECT_FALSE(notice.contains(u"ftp.user.example"_s));
    // An empty server directory blocks the download alone. ReachabilityHost is set and the file
    // was read without a problem, so the update may start.
    EXPECT_TRUE(updateMayStart(s));
    EXPECT_FALSE(downloadMayStart(s));
}

// A key whose value cannot be taken as written is not read from a later file
// either: the user meant to set it, and the system-wide value would be wrong.
TEST_F(SettingsFiles, UnreadableKeyInTheUserFileHidesNoProblemBehindTheSystemFile)
{
    dirs.write("system", "FirmwareServerPassword=system-placeholder\nReachabilityHost=ping.example.net\n");
    // The tab makes the value unreadable. The password stays empty, although the system file has
    // one that would do.
    dirs.write("user", "FirmwareServerPassword=pa\tss\n");

    const FirmwareSettings s = loadFirmwareSettings();
    EXPECT_EQ(s.firmwareServerPassword, QString());
    EXPECT_EQ(s.unreadableKeys, QStringList{u"FirmwareServerPassword"_s});
    // The system file supplies ReachabilityHost, so it is the unreadable key that stops the update
    // here.
    EXPECT_FALSE(updateMayStart(s));
    const QString notice = missingSettingsNotice(s);
    EXPECT_TRUE(notice.startsWith(dirs.fileOf("user") + u":1: "_s)) << notice.toStdString();
    // The key was already reported with its line. Calling it empty as well would name one mistake
    // twice and hide the real cause.
    EXPECT_FALSE(notice.contains(u"FirmwareServerPassword is empty"_s)) << notice.toStdString();
}

// How one file's content is read: the value reached, or the problem named.
// Every "secret" in a line stands for a value (or a wrapped password) that
// must never be shown.
struct ReadCase {
    // Identifies the row in gtest's output through PrintTo().
    const char *name;
    QByteArray content;
    QString host;           // FirmwareServerHost afterwards
    QString unreadableKey;  // the key that could not be read, if any
    QString problem;        // the one problem line after the file's path, if any
    QString warning = {};   // the one warning line after the file's path, if any
};

// gtest finds this overload by argument-dependent lookup and prints the row's name instead of its
// raw bytes.
void PrintTo(const ReadCase &row, std::ostream *out)
{
    *out << row.name;
}

// Adds GetParam() to the fixture above, so each row runs with directories of its own.
class ReadingOneFile : public SettingsFiles, public testing::WithParamInterface<ReadCase> {};

TEST_P(ReadingOneFile, TakesValuesAsWrittenOrNamesTheProblem)
{
    const ReadCase &row = GetParam();
    // Only the user's file is written, and FirmwareServerHost has no built-in value. A host read
    // back can therefore only come from this content, and an empty one means that no value was
    // taken.
    dirs.write("user", row.content);

    const FirmwareSettings s = loadFirmwareSettings();
    EXPECT_EQ(s.firmwareServerHost, row.host);
    // Lists a key only if the line was recognised as one of the known keys but its value could not
    // be taken. An unknown key is a problem without an entry here.
    EXPECT_EQ(s.unreadableKeys, row.unreadableKey.isEmpty() ? QStringList() : QStringList{row.unreadableKey});
    EXPECT_TRUE(s.unreadableFiles.isEmpty());

    const SettingsReport report = settingsReport(s);
    const QString notice = report.notice();
    // Ignores letter case because one row writes the marker as "SecretPass==". The notice holds
    // problems and warnings alike, so both are covered.
    EXPECT_FALSE(notice.contains(u"secret"_s, Qt::CaseInsensitive)) << "a value was shown: " << notice.toStdString();
    // Line breaks separate the entries of the notice and are control characters themselves, so
    // they are taken out of a copy first. An escape or NUL byte copied from a bad key would still
    // be found.
    EXPECT_FALSE(containsControlCharacter(QString(notice).remove(u'\n'))) << notice.toStdString();

    const QString path = dirs.fileOf("user");
    // Keeps the lines about this file and cuts the path off, so that "<path>:1: unknown key"
    // becomes ":1: unknown key" and can be compared with the row. Lines about keys left empty
    // start with the key, not the path, and fall away.
    const auto inThisFile = [&path](const QStringList &lines) {
        QStringList found;
        for (const QString &line : lines) {
            if (line.startsWith(path + u':'))
                found.append(line.mid(path.size()));
        }
        return found;
    };
    EXPECT_EQ(inThisFile(report.problems), row.problem.isEmpty() ? QStringList() : QStringList{row.problem});
    EXPECT_EQ(inThisFile(report.warnings), row.warning.isEmpty() ? QStringList() : QStringList{row.warning});
    // Empty exactly when the row expects no problem, so a warning must not be counted as a read
    // problem.
    EXPECT_EQ(s.readProblems.isEmpty(), row.problem.isEmpty());
}

const ReadCase readCases[] = {
    {"crlf_line_ends", "; comment\r\nFirmwareServerHost=ftp.example.net\r\n", u"ftp.example.net"_s, {}, {}},
    {"byte_order_mark_and_general_section",
     "\xEF\xBB\xBF[General]\n# comment\n   ; indented comment\n\nFirmwareServerHost=ftp.example.net", u"ftp.example.net"_s,
     {}, {}},
    {"everything_after_the_first_equals_sign", "FirmwareServerHost=a=b ;c #d\n", u"a=b ;c #d"_s, {}, {}},
    {"empty_value", "FirmwareServerHost=\n", QString(), {}, {}},
    {"tab_in_value", "FirmwareServerHost=secret\there\n", QString(), u"FirmwareServerHost"_s,
     u":1: the value of FirmwareServerHost holds a control character (a tab, for one)"_s},
    {"lone_carriage_return_in_value", "FirmwareServerHost=secret\rls\n", QString(), u"FirmwareServerHost"_s,
     u":1: the value of FirmwareServerHost holds a control character (a tab, for one)"_s},
    {"value_not_utf8", "FirmwareServerHost=secret\xff\n", QString(), u"FirmwareServerHost"_s,
     u":1: the value of FirmwareServerHost is not UTF-8 text"_s},
    {"set_twice", "FirmwareServerHost=secret1\n\nFirmwareServerHost=secret2\n", QString(), u"FirmwareServerHost"_s,
     u":3: FirmwareServerHost is set a second time (first on line 1)"_s},
    {"blanks_around_the_key", "FirmwareServerHost = secret\n", QString(), u"FirmwareServerHost"_s,
     u":1: FirmwareServerHost: write the key without blanks around it, FirmwareServerHost=value"_s},
    {"line_without_equals_sign", "secret\n", QString(), {}, u":1: not a Key=value line"_s},
    {"other_section", "[Server]\nFirmwareServerHost=secret\n", QString(), {},
     u":1: only the section [General] is read; the keys below this header are not"_s},

    // An unknown key may be a password that went onto a line of its own: it
    // is never shown, only a key of ours that it resembles.
    {"password_wrapped_onto_the_next_line", "FirmwareServerPassword=\nSecretPass==\n", QString(), {},
     u":2: unknown key"_s},
    {"unknown_key_with_blanks_around_it", "  secret = x\n", QString(), {}, u":1: unknown key"_s},
    {"key_one_letter_off", "FirmwareServerHost=ftp.example.net\nFirmwareServerPasword=secret\n", u"ftp.example.net"_s,
     {}, u":2: unknown key; did you mean FirmwareServerPassword?"_s},
    {"key_two_letters_swapped", "FirmwareServerHots=secret\n", QString(), {},
     u":1: unknown key; did you mean FirmwareServerHost?"_s},
    {"key_in_other_letter_case", "firmwareserverhost=secret\n", QString(), {},
     u":1: unknown key; did you mean FirmwareServerHost?"_s},
    {"key_three_letters_off", "FirmwareXerverHozz=secret\n", QString(), {}, u":1: unknown key"_s},
    {"escape_in_key", "Firmware\x1bServerHost=secret\n", QString(), {},
     u":1: unknown key; did you mean FirmwareServerHost?"_s},
    {"terminal_sequence_as_key", "\x1b]0;secret\x07\x1b[2J=x\n", QString(), {}, u":1: unknown key"_s},
    {"nul_byte_in_key", QByteArray("FirmwareServer\0Host=secret\n", 27), QString(), {},
     u":1: unknown key; did you mean FirmwareServerHost?"_s},
    {"nul_byte_before_key", QByteArray("\0FirmwareServerHost=secret\n", 27), QString(), {},
     u":1: unknown key; did you mean FirmwareServerHost?"_s},

    // Probably meant otherwise, but sent as written: a warning, no problem.
    {"double_quotes_around_value", "FirmwareServerHost=\"secret\"\n", u"\"secret\""_s, {}, {},
     u":1: the value of FirmwareServerHost begins and ends with a quotation mark; the marks are sent as part of the "
     u"value"_s},
    {"single_quotes_around_value", "FirmwareServerHost='secret'\n", u"'secret'"_s, {}, {},
     u":1: the value of FirmwareServerHost begins and ends with a quotation mark; the marks are sent as part of the "
     u"value"_s},
    {"empty_quotes", "FirmwareServerHost=\"\"\n", u"\"\""_s, {}, {},
     u":1: the value of FirmwareServerHost begins and ends with a quotation mark; the marks are sent as part of the "
     u"value"_s},
    {"trailing_blank", "FirmwareServerHost=secret \n", u"secret "_s, {}, {},
     u":1: the value of FirmwareServerHost begins or ends with a blank; the blank is sent as part of the value"_s},
    {"leading_blank", "FirmwareServerHost= secret\r\n", u" secret"_s, {}, {},
     u":1: the value of FirmwareServerHost begins or ends with a blank; the blank is sent as part of the value"_s},
    {"trailing_ideographic_space", "FirmwareServerHost=secret\xE3\x80\x80\n", u"secret\u3000"_s, {}, {},
     u":1: the value of FirmwareServerHost begins or ends with a blank; the blank is sent as part of the value"_s},
    {"quotes_that_do_not_pair", "FirmwareServerHost=\"secret'\n", u"\"secret'"_s, {}, {}},
    {"lone_quote", "FirmwareServerHost=\"\n", u"\""_s, {}, {}},
    {"quote_inside", "FirmwareServerHost=se\"cr\"et\n", u"se\"cr\"et"_s, {}, {}},
};

// caseName supplies the name of each test. gtest wants such names unique and built from letters,
// digits and underscores, so keep to that in the name field of a new row.
INSTANTIATE_TEST_SUITE_P(Lines, ReadingOneFile, testing::ValuesIn(readCases), caseName<ReadCase>);

// Values probably meant otherwise are named but do not stop an update; the
// warnings follow the problems, in line order, and never show the value.
TEST_F(SettingsFiles, WarningsDoNotStopAnUpdate)
{
    dirs.write("user", "FirmwareServerHost=ftp.example.net\n"
                       "ReachabilityHost=ping.example.net \n"
                       "FirmwareServerPassword=\"secret\"\n");
    const FirmwareSettings s = loadFirmwareSettings();
    EXPECT_TRUE(updateMayStart(s));
    EXPECT_TRUE(downloadMayStart(s));
    // The blank at the end is part of the value: a warning does not trim or change what was
    // written. The same holds for the quotation marks below.
    EXPECT_EQ(s.reachabilityHost, u"ping.example.net "_s);
    EXPECT_EQ(s.firmwareServerPassword, u"\"secret\""_s);

    const QStringList lines = missingSettingsNotice(s).split(u'\n', Qt::SkipEmptyParts);
    // Exactly the two warnings. The keys that this file does not mention have built-in values, and
    // the absent system file adds no line of its own.
    ASSERT_EQ(lines.size(), 2) << missingSettingsNotice(s).toStdString();
    EXPECT_TRUE(lines.at(0).startsWith(dirs.fileOf("user") + u":2: the value of ReachabilityHost"_s));
    EXPECT_TRUE(lines.at(1).startsWith(dirs.fileOf("user") + u":3: the value of FirmwareServerPassword"_s));
    EXPECT_FALSE(missingSettingsNotice(s).contains(u"secret"_s));
}

// A value that a later file sets is not the one sent: no warning about it.
TEST_F(SettingsFiles, OnlyTheValueInUseIsWarnedAbout)
{
    dirs.write("system", "ReachabilityHost=ping.example.net \nFirmwareServerHost=ftp.example.net \n");
    dirs.write("user", "ReachabilityHost=ping.example.net\n");
    const FirmwareSettings s = loadFirmwareSettings();
    // Must be fatal, because first() on an empty list is not allowed.
    ASSERT_EQ(s.warnings.size(), 1);
    EXPECT_EQ(s.warnings.first().path, dirs.fileOf("system"));
    EXPECT_EQ(s.warnings.first().line, 2);
}

// A file that is there but cannot be read stops every update, whatever the
// reason; the other file is still read, and the problem names the place and
// the reason. Only a file that does not exist counts as absent.
struct UnreadableCase {
    const char *name;
    // Takes the path of the user's file and puts something unreadable in its place. The result
    // type is void because gtest's ASSERT macros can only be used in functions that return
    // nothing.
    void (*makeUnreadable)(const QString &path);
    // Built from the path at run time, since the directory differs from test to test.
    std::function<QString(const QString &path)> expectedProblem;
};

void PrintTo(const UnreadableCase &row, std::ostream *out)
{
    *out << row.name;
}

class UnreadableFile : public SettingsFiles, public testing::WithParamInterface<UnreadableCase> {};

TEST_P(UnreadableFile, IsNamedAndStopsTheUpdate)
{
    // Sets ReachabilityHost, so that a refused update below can only come from the unreadable
    // file.
    dirs.write("system", "FirmwareServerHost=ftp.example.net\nReachabilityHost=ping.example.net\n");
    dirs.write("user", "FirmwareServerPassword=secret\n");
    const QString user = dirs.fileOf("user");
    // Worked out now, while the directory is still in order; the guard below uses it to give the
    // permissions back.
    const QString userDir = QFileInfo(user).path();
    // Leaves the temporary directory removable.
    const auto restore = qScopeGuard([&userDir] { ::chmod(QFile::encodeName(userDir).constData(), 0700); });
    GetParam().makeUnreadable(user);
    // Permission bits do not hold root back, so the permission rows prove nothing when run as root
    // and are skipped. isFile() comes first and keeps the named pipe from being opened here, which
    // would block until a writer appears.
    if (QFileInfo(user).isFile() && QFile(user).open(QIODevice::ReadOnly))
        GTEST_SKIP() << "the file stays readable (user id " << ::geteuid() << "; root reads it all the same)";

    const FirmwareSettings s = loadFirmwareSettings();
    // The file counts as unreadable and not as absent, even where a broken link makes it look
    // missing. The system file exists too, so the list of absent files is empty.
    EXPECT_EQ(s.unreadableFiles, QStringList{user});
    EXPECT_TRUE(s.absentFiles.isEmpty());
    // One unreadable file does not keep the other from being read.
    EXPECT_EQ(s.firmwareServerHost, u"ftp.example.net"_s);
    EXPECT_EQ(s.firmwareServerPassword, QString());
    EXPECT_FALSE(updateMayStart(s));
    const QStringList lines = missingSettingsNotice(s).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    // Only the first line is fixed: the unreadable file leads the notice, and lines about keys
    // left empty, such as the password, may follow.
    EXPECT_EQ(lines.first(), GetParam().expectedProblem(user));
}

// Takes the system's own text for the error number, so the expectation does not depend on the
// wording of one platform.
QString cannotBeRead(const QString &where, int error)
{
    return u"%1: cannot be read (%2)"_s.arg(where, qt_error_string(error));
}

// The first two rows fail with the same reason in different ways. One takes the read permission
// from the file itself; the other leaves the file alone and takes the search bit from its
// directory, without which nothing inside can be opened.
const UnreadableCase unreadableCases[] = {
    {"no_read_permission",
     [](const QString &path) { ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::WriteOwner)); },
     [](const QString &path) { return cannotBeRead(path, EACCES); }},
    {"directory_not_searchable",
     [](const QString &path) { ASSERT_EQ(::chmod(QFile::encodeName(QFileInfo(path).path()).constData(), 0600), 0); },
     [](const QString &path) { return cannotBeRead(path, EACCES); }},
    {"directory_in_its_place",
     [](const QString &path) {
         // The file has to go first, because a directory cannot be made under a name that is in
         // use.
         ASSERT_TRUE(QFile::remove(path));
         ASSERT_TRUE(QDir().mkpath(path));
     },
     [](const QString &path) { return cannotBeRead(path, EISDIR); }},
    {"symbolic_link_loop",
     [](const QString &path) {
         ASSERT_TRUE(QFile::remove(path));
         // The link's target is its own path, so following it never ends and the system gives up
         // with ELOOP.
         ASSERT_TRUE(QFile::link(path, path));
     },
     [](const QString &path) { return cannotBeRead(path, ELOOP); }},
    {"symbolic_link_to_nothing",
     [](const QString &path) {
         ASSERT_TRUE(QFile::remove(path));
         // The first argument is the target, the second the link's name. The target is not
         // created, so opening the path fails as if there were no file; the link must still be
         // reported instead of counting as absent.
         ASSERT_TRUE(QFile::link(path + u".gone"_s, path));
     },
     [](const QString &path) { return u"%1: a symbolic link to %1.gone, which does not exist"_s.arg(path); }},
    {"directory_is_a_link_to_nothing",
     [](const QString &path) {
         const QString dir = QFileInfo(path).path();
         // Removes the directory itself along with the file in it, which frees the name for the
         // link.
         ASSERT_TRUE(QDir(dir).removeRecursively());
         ASSERT_TRUE(QFile::link(dir + u".gone"_s, dir));
     },
     [](const QString &path) {
         const QString dir = QFileInfo(path).path();
         // Names the directory, not the file, since the broken link is there. Both places marked
         // %1 take the same path.
         return u"%1: a symbolic link to %1.gone, which does not exist"_s.arg(dir);
     }},
    // A named pipe would hold the start-up if it were opened to read.
    {"named_pipe",
     [](const QString &path) {
         ASSERT_TRUE(QFile::remove(path));
         // Readable by its owner, so the refusal must come from the kind of file and not from its
         // permissions.
         ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
     },
     [](const QString &path) { return u"%1: not a regular file"_s.arg(path); }},
};

// Each row becomes a test of its own, so a row skipped for root does not skip the others.
INSTANTIATE_TEST_SUITE_P(Files, UnreadableFile, testing::ValuesIn(unreadableCases), caseName<UnreadableCase>);

} // namespace
