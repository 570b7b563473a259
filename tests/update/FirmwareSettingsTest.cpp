// SPDX-License-Identifier: MIT
#include "SettingsDirs.h"
#include "support/GTestNames.h"
#include "update/FirmwareSettings.h"

#include <unistd.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class SettingsFiles : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dirs.valid()); }

    static QStringList noticeLines(const FirmwareSettings &settings)
    {
        return missingSettingsNotice(settings).split(u'\n', Qt::SkipEmptyParts);
    }

    SettingsDirs dirs;
};

TEST_F(SettingsFiles, DefaultsWithoutAnyFile)
{
    const FirmwareSettings s = loadFirmwareSettings();
    EXPECT_EQ(s.firmwareServerHost, QString());
    EXPECT_EQ(s.firmwareServerDirectory, u"tamselfirm"_s);
    EXPECT_EQ(s.firmwareServerUser, u"download_user"_s);
    EXPECT_EQ(s.firmwareServerPassword, QString());
    EXPECT_EQ(s.firmwareImageName, u"wifly3-400.img"_s);
    EXPECT_EQ(s.reachabilityHost, QString());
    EXPECT_TRUE(s.readProblems.isEmpty());
}

TEST_F(SettingsFiles, UserFileFirstThenSystemFile)
{
    dirs.write("system", "FirmwareServerHost=ftp.system.example\n"
                         "FirmwareServerDirectory=sysdir\n"
                         "FirmwareServerPassword=system-placeholder\n"
                         "ReachabilityHost=ping.system.example\n");
    dirs.write("user", "FirmwareServerHost=ftp.user.example\n"
                       "FirmwareImageName=user.img\n");

    const FirmwareSettings s = loadFirmwareSettings();
    EXPECT_EQ(s.firmwareServerHost, u"ftp.user.example"_s);
    EXPECT_EQ(s.firmwareServerDirectory, u"sysdir"_s);
    EXPECT_EQ(s.firmwareServerUser, u"download_user"_s);
    EXPECT_EQ(s.firmwareServerPassword, u"system-placeholder"_s);
    EXPECT_EQ(s.firmwareImageName, u"user.img"_s);
    EXPECT_EQ(s.reachabilityHost, u"ping.system.example"_s);
    EXPECT_TRUE(missingSettingsNotice(s).isEmpty());
    EXPECT_TRUE(updateMayStart(s));
    EXPECT_TRUE(downloadMayStart(s));
}

TEST_F(SettingsFiles, ShippedFileLeavesOnlySiteValuesToFillIn)
{
    dirs.writeShippedFile("system");

    const FirmwareSettings s = loadFirmwareSettings();
    EXPECT_EQ(s.firmwareServerDirectory, u"tamselfirm"_s);
    EXPECT_EQ(s.firmwareServerUser, u"download_user"_s);
    EXPECT_EQ(s.firmwareImageName, u"wifly3-400.img"_s);
    EXPECT_TRUE(s.readProblems.isEmpty()) << s.readProblems.join(u'\n').toStdString();
    EXPECT_FALSE(updateMayStart(s));
    EXPECT_FALSE(downloadMayStart(s));

    const QStringList lines = noticeLines(s);
    ASSERT_EQ(lines.size(), 3) << missingSettingsNotice(s).toStdString();
    const char *const keys[] = {"FirmwareServerHost", "FirmwareServerPassword", "ReachabilityHost"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(lines.at(i).startsWith(QLatin1StringView(keys[i]))) << lines.at(i).toStdString();
        EXPECT_TRUE(lines.at(i).contains(dirs.fileOf("user"))) << lines.at(i).toStdString();
        EXPECT_TRUE(lines.at(i).contains(dirs.fileOf("system"))) << lines.at(i).toStdString();
    }
}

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
    EXPECT_FALSE(notice.contains(u"placeholder-value"_s));
    EXPECT_FALSE(notice.contains(u"ftp.user.example"_s));
    EXPECT_TRUE(updateMayStart(s));
    EXPECT_FALSE(downloadMayStart(s));
}

// A key whose value cannot be taken as written is not read from a later file
// either: the user meant to set it, and the system-wide value would be wrong.
TEST_F(SettingsFiles, UnreadableKeyInTheUserFileHidesNoProblemBehindTheSystemFile)
{
    dirs.write("system", "FirmwareServerPassword=system-placeholder\nReachabilityHost=ping.example.net\n");
    dirs.write("user", "FirmwareServerPassword=pa\tss\n");

    const FirmwareSettings s = loadFirmwareSettings();
    EXPECT_EQ(s.firmwareServerPassword, QString());
    EXPECT_EQ(s.unreadableKeys, QStringList{u"FirmwareServerPassword"_s});
    EXPECT_FALSE(updateMayStart(s));
    const QString notice = missingSettingsNotice(s);
    EXPECT_TRUE(notice.startsWith(dirs.fileOf("user") + u":1: "_s)) << notice.toStdString();
    EXPECT_FALSE(notice.contains(u"FirmwareServerPassword is empty"_s)) << notice.toStdString();
}

// How one file's content is read: the value reached, or the problem named.
struct ReadCase {
    const char *name;
    QByteArray content;
    QString host;           // FirmwareServerHost afterwards
    QString unreadableKey;  // the key that could not be read, if any
    QString problem;        // a part of the one problem line, if any
};

void PrintTo(const ReadCase &row, std::ostream *out)
{
    *out << row.name;
}

class ReadingOneFile : public SettingsFiles, public testing::WithParamInterface<ReadCase> {};

TEST_P(ReadingOneFile, TakesValuesAsWrittenOrNamesTheProblem)
{
    const ReadCase &row = GetParam();
    dirs.write("user", row.content);

    const FirmwareSettings s = loadFirmwareSettings();
    EXPECT_EQ(s.firmwareServerHost, row.host);
    EXPECT_EQ(s.unreadableKeys, row.unreadableKey.isEmpty() ? QStringList() : QStringList{row.unreadableKey});
    EXPECT_TRUE(s.unreadableFiles.isEmpty());
    if (row.problem.isEmpty()) {
        EXPECT_TRUE(s.readProblems.isEmpty()) << s.readProblems.join(u'\n').toStdString();
        return;
    }
    ASSERT_EQ(s.readProblems.size(), 1) << s.readProblems.join(u'\n').toStdString();
    EXPECT_TRUE(s.readProblems.first().startsWith(dirs.fileOf("user") + u':'));
    EXPECT_TRUE(s.readProblems.first().contains(row.problem)) << s.readProblems.first().toStdString();
    EXPECT_FALSE(s.readProblems.first().contains(u"secret"_s)) << "a value was printed";
    EXPECT_FALSE(updateMayStart(s));
}

const ReadCase readCases[] = {
    {"crlf_line_ends", "; comment\r\nFirmwareServerHost=ftp.example.net\r\n", u"ftp.example.net"_s, {}, {}},
    {"byte_order_mark_and_general_section",
     "\xEF\xBB\xBF[General]\n# comment\n   ; indented comment\n\nFirmwareServerHost=ftp.example.net", u"ftp.example.net"_s,
     {}, {}},
    {"everything_after_the_first_equals_sign", "FirmwareServerHost=a=b ;c #d\n", u"a=b ;c #d"_s, {}, {}},
    {"empty_value", "FirmwareServerHost=\n", QString(), {}, {}},
    {"tab_in_value", "FirmwareServerHost=secret\there\n", QString(), u"FirmwareServerHost"_s,
     u":1: the value of FirmwareServerHost holds a control character"_s},
    {"lone_carriage_return_in_value", "FirmwareServerHost=secret\rls\n", QString(), u"FirmwareServerHost"_s,
     u"control character"_s},
    {"value_not_utf8", "FirmwareServerHost=secret\xff\n", QString(), u"FirmwareServerHost"_s,
     u"the value of FirmwareServerHost is not UTF-8 text"_s},
    {"set_twice", "FirmwareServerHost=secret1\n\nFirmwareServerHost=secret2\n", QString(), u"FirmwareServerHost"_s,
     u":3: FirmwareServerHost is set a second time (first on line 1)"_s},
    {"blanks_around_the_key", "FirmwareServerHost = secret\n", QString(), u"FirmwareServerHost"_s,
     u"write the key without blanks around it"_s},
    {"misspelt_key", "FirmwareServerHost=ftp.example.net\nFirmwareServerPasword=secret\n", u"ftp.example.net"_s, {},
     u":2: unknown key FirmwareServerPasword"_s},
    {"line_without_equals_sign", "secret\n", QString(), {}, u":1: not a Key=value line"_s},
    {"other_section", "[Server]\nFirmwareServerHost=secret\n", QString(), {},
     u":1: only the section [General] is read"_s},
};

INSTANTIATE_TEST_SUITE_P(Lines, ReadingOneFile, testing::ValuesIn(readCases), caseName<ReadCase>);

// A file that exists but cannot be read stops every update; the other file
// is still read, and the problem names the file.
struct UnreadableCase {
    const char *name;
    void (*makeUnreadable)(const QString &path);
};

void PrintTo(const UnreadableCase &row, std::ostream *out)
{
    *out << row.name;
}

class UnreadableFile : public SettingsFiles, public testing::WithParamInterface<UnreadableCase> {};

TEST_P(UnreadableFile, IsNamedAndStopsTheUpdate)
{
    dirs.write("system", "FirmwareServerHost=ftp.example.net\nReachabilityHost=ping.example.net\n");
    dirs.write("user", "FirmwareServerPassword=secret\n");
    const QString user = dirs.fileOf("user");
    GetParam().makeUnreadable(user);
    if (QFileInfo(user).isFile() && QFile(user).open(QIODevice::ReadOnly))
        GTEST_SKIP() << "the file stays readable (user id " << ::geteuid() << "; root reads it all the same)";

    const FirmwareSettings s = loadFirmwareSettings();
    EXPECT_EQ(s.unreadableFiles, QStringList{user});
    EXPECT_EQ(s.firmwareServerHost, u"ftp.example.net"_s);
    EXPECT_EQ(s.firmwareServerPassword, QString());
    EXPECT_FALSE(updateMayStart(s));
    const QStringList lines = missingSettingsNotice(s).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.first().startsWith(user + u": cannot be read"_s)) << lines.first().toStdString();
}

const UnreadableCase unreadableCases[] = {
    {"no_read_permission",
     [](const QString &path) { ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::WriteOwner)); }},
    {"directory_in_its_place",
     [](const QString &path) {
         ASSERT_TRUE(QFile::remove(path));
         ASSERT_TRUE(QDir().mkpath(path));
     }},
};

INSTANTIATE_TEST_SUITE_P(Files, UnreadableFile, testing::ValuesIn(unreadableCases), caseName<UnreadableCase>);

} // namespace
