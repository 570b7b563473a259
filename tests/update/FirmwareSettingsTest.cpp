#include "update/FirmwareSettings.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Points the user-wide and system-wide settings at a fresh directory each, so
// that the test never reads the machine's own files.
class SettingsFiles : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, root.filePath(QStringLiteral("user")));
        QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, root.filePath(QStringLiteral("system")));
    }

    QString fileOf(const char *scope) const
    {
        return root.filePath(QLatin1StringView(scope) + QStringLiteral("/Ondrel/tamsel-firmup.conf"));
    }

    void write(const char *scope, const QByteArray &content) const
    {
        const QString path = fileOf(scope);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(content), content.size());
    }

    static QStringList noticeLines(const FirmwareSettings &settings)
    {
        return missingSettingsNotice(settings).split(u'\n', Qt::SkipEmptyParts);
    }

    QTemporaryDir root;
};

TEST_F(SettingsFiles, DefaultsWithoutAnyFile)
{
    const FirmwareSettings s = loadFirmwareSettings();
    EXPECT_EQ(s.firmwareServerHost, QString());
    EXPECT_EQ(s.firmwareServerDirectory, QStringLiteral("tamselfirm"));
    EXPECT_EQ(s.firmwareServerUser, QStringLiteral("download_user"));
    EXPECT_EQ(s.firmwareServerPassword, QString());
    EXPECT_EQ(s.firmwareImageName, QStringLiteral("wifly3-400.img"));
    EXPECT_EQ(s.reachabilityHost, QString());
}

TEST_F(SettingsFiles, UserFileFirstThenSystemFile)
{
    write("system", "FirmwareServerHost=ftp.system.example\n"
                    "FirmwareServerDirectory=sysdir\n"
                    "FirmwareServerPassword=system-placeholder\n"
                    "ReachabilityHost=ping.system.example\n");
    write("user", "FirmwareServerHost=ftp.user.example\n"
                  "FirmwareImageName=user.img\n");

    const FirmwareSettings s = loadFirmwareSettings();
    EXPECT_EQ(s.firmwareServerHost, QStringLiteral("ftp.user.example"));
    EXPECT_EQ(s.firmwareServerDirectory, QStringLiteral("sysdir"));
    EXPECT_EQ(s.firmwareServerUser, QStringLiteral("download_user"));
    EXPECT_EQ(s.firmwareServerPassword, QStringLiteral("system-placeholder"));
    EXPECT_EQ(s.firmwareImageName, QStringLiteral("user.img"));
    EXPECT_EQ(s.reachabilityHost, QStringLiteral("ping.system.example"));
    EXPECT_TRUE(missingSettingsNotice(s).isEmpty());
}

TEST_F(SettingsFiles, ShippedFileLeavesOnlySiteValuesToFillIn)
{
    QFile shipped(QStringLiteral(SHIPPED_SETTINGS_FILE));
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    write("system", shipped.readAll());

    const FirmwareSettings s = loadFirmwareSettings();
    EXPECT_EQ(s.firmwareServerDirectory, QStringLiteral("tamselfirm"));
    EXPECT_EQ(s.firmwareServerUser, QStringLiteral("download_user"));
    EXPECT_EQ(s.firmwareImageName, QStringLiteral("wifly3-400.img"));

    const QStringList lines = noticeLines(s);
    ASSERT_EQ(lines.size(), 3) << missingSettingsNotice(s).toStdString();
    const char *const keys[] = {"FirmwareServerHost", "FirmwareServerPassword", "ReachabilityHost"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(lines.at(i).startsWith(QLatin1StringView(keys[i]))) << lines.at(i).toStdString();
        EXPECT_TRUE(lines.at(i).contains(fileOf("user"))) << lines.at(i).toStdString();
        EXPECT_TRUE(lines.at(i).contains(fileOf("system"))) << lines.at(i).toStdString();
    }
}

TEST_F(SettingsFiles, NoticeNamesEmptiedDefaultsButNeverAValue)
{
    write("user", "FirmwareServerHost=ftp.user.example\n"
                  "FirmwareServerDirectory=\n"
                  "FirmwareServerPassword=placeholder-value\n"
                  "ReachabilityHost=ping.user.example\n");
    const FirmwareSettings s = loadFirmwareSettings();
    const QString notice = missingSettingsNotice(s);
    const QStringList lines = noticeLines(s);
    ASSERT_EQ(lines.size(), 1) << notice.toStdString();
    EXPECT_TRUE(lines.first().startsWith(QStringLiteral("FirmwareServerDirectory"))) << notice.toStdString();
    EXPECT_FALSE(notice.contains(QStringLiteral("placeholder-value")));
    EXPECT_FALSE(notice.contains(QStringLiteral("ftp.user.example")));
}

struct ControlCase {
    const char *name;
    QString value;
    bool refused;
};

void PrintTo(const ControlCase &c, std::ostream *out)
{
    *out << c.name;
}

class ControlCharacters : public testing::TestWithParam<ControlCase> {};

TEST_P(ControlCharacters, RefusesValuesThatCouldEndTheCommandLine)
{
    EXPECT_EQ(containsControlCharacter(GetParam().value), GetParam().refused);
}

INSTANTIATE_TEST_SUITE_P(
    Values, ControlCharacters,
    testing::Values(ControlCase{"Empty", QString(), false},
                    ControlCase{"HostName", QStringLiteral("ftp.example.net"), false},
                    ControlCase{"BlankAndTilde", QStringLiteral("a b~"), false},
                    ControlCase{"NonAscii", QStringLiteral(u"fichier-\u00e9t\u00e9.img"), false},
                    ControlCase{"CarriageReturn", QStringLiteral("host\rfactory RESET"), true},
                    ControlCase{"LineFeed", QStringLiteral("host\nreboot"), true},
                    ControlCase{"Nul", QString(QStringLiteral("host")).append(QChar(0)), true},
                    ControlCase{"Tab", QStringLiteral("\thost"), true},
                    ControlCase{"UnitSeparator", QStringLiteral("host\x1f"), true},
                    ControlCase{"Delete", QStringLiteral("host\x7f"), true}),
    [](const testing::TestParamInfo<ControlCase> &row) { return std::string(row.param.name); });

} // namespace
