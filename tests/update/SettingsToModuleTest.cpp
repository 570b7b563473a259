// SPDX-License-Identifier: MIT
// From the settings files, through the real reading path, to the lines that a
// simulated module receives.
#include "SettingsDirs.h"
#include "UpdateModule.h"
#include "channel/TextId.h"
#include "update/FirmwareUpdate.h"

using namespace Qt::StringLiterals;

namespace {

// Follows settings from files on disk to the lines a simulated module receives. SetUp writes a
// system-wide file that is enough for a download; a row then adds or replaces a file,
// loadFirmwareSettings reads the result, and runFirmwareUpdate uses it. One table expects awkward
// values to arrive unchanged, the other expects the run to stop with ReadFailed before any
// connection. Files must be written before loading, as later changes would not reach the settings
// already read.
class SettingsToModule : public UpdateModule {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp skips the test body, so no row runs without its own
        // directories.
        ASSERT_TRUE(dirs.valid());
        // Without these three values a download cannot finish. A row's user file therefore needs
        // only the value under test, as user_with_at_sign shows by giving no password.
        dirs.write("system", "FirmwareServerHost=ftp.example.net\n"
                             "FirmwareServerPassword=test-only-pass\n"
                             "ReachabilityHost=ping.example.net\n");
    }

    SettingsDirs dirs;
};

struct ArrivalCase {
    const char *name;
    QByteArray line;  // as a site writes it into its file
    QString received; // what the module must receive
};

void PrintTo(const ArrivalCase &row, std::ostream *out)
{
    *out << row.name;
}

class AwkwardValue : public SettingsToModule, public testing::WithParamInterface<ArrivalCase> {};

TEST_P(AwkwardValue, ReachesTheModuleAsWritten)
{
    const ArrivalCase &row = GetParam();
    startModule(SimulatedDevice{});
    // The section header is accepted ahead of the row's line, while the same text after an equals
    // sign is an ordinary value in looks_like_a_section.
    dirs.write("user", "[General]\n" + row.line + "\n");
    settings = loadFirmwareSettings();
    // Stops here with the notice as explanation, so a reading problem is not mistaken for one in
    // sending.
    ASSERT_TRUE(settings.readProblems.isEmpty()) << missingSettingsNotice(settings).toStdString();

    runFirmwareUpdate(owner, channel, settings);

    EXPECT_EQ(owner.messages, QList<int>{TextId::UpdateSucceeded});
    // A complete download sends ten lines: $$$, ping, ls, six set commands and ftp update.
    const QStringList received = commandsOnceAtLeast(10);
    EXPECT_TRUE(received.contains(row.received)) << received.join(u" | "_s).toStdString();
}

// Everything after the first equals sign is the value, with no trimming, unquoting or unescaping.
// So a=b#c stays whole, and " two  words " gives two blanks after pass: the separator and the
// value's own.
const ArrivalCase arrivalCases[] = {
    {"comma", "FirmwareServerPassword=pa,ss", u"set ftp pass pa,ss"_s},
    {"semicolon", "FirmwareServerPassword=pa;ss", u"set ftp pass pa;ss"_s},
    {"backslashes", R"(FirmwareServerPassword=pa\ss\n\x41\)", uR"(set ftp pass pa\ss\n\x41\)"_s},
    {"double_quotes", R"(FirmwareServerPassword="pa ss")", uR"(set ftp pass "pa ss")"_s},
    {"equals_and_hash", "FirmwareServerPassword=a=b#c", u"set ftp pass a=b#c"_s},
    {"starts_like_a_comment", "FirmwareServerPassword=;#x", u"set ftp pass ;#x"_s},
    {"looks_like_a_section", "FirmwareServerPassword=[General]", u"set ftp pass [General]"_s},
    {"blanks_inside_and_at_both_ends", "FirmwareServerPassword= two  words ", u"set ftp pass  two  words "_s},
    {"other_punctuation", "FirmwareServerPassword=%41@{}$&'~`^|<>?!*()+/", u"set ftp pass %41@{}$&'~`^|<>?!*()+/"_s},
    {"non_ascii_letters", "FirmwareServerPassword=p\xC3\xA4ssw\xC3\xB6rd-\xE3\x83\x91\xE3\x82\xB9",
     u"set ftp pass p\u00e4ssw\u00f6rd-\u30d1\u30b9"_s},
    {"user_with_at_sign", "FirmwareServerUser=download@example.net", u"set ftp user download@example.net"_s},
    {"directory_with_blank", "FirmwareServerDirectory=firm ware/2,0", u"set ftp dir firm ware/2,0"_s},
    {"image_name_with_comma", "FirmwareImageName=wifly3,400;b.img", u"set ftp filename wifly3,400;b.img"_s},
};

INSTANTIATE_TEST_SUITE_P(Lines, AwkwardValue, testing::ValuesIn(arrivalCases), caseName<ArrivalCase>);

// Settings that an update cannot start with stop it before any connection.
struct RefusalCase {
    const char *name;
    // Runs before the settings are loaded and shapes the files they come from.
    void (*prepare)(const SettingsDirs &dirs);
};

void PrintTo(const RefusalCase &row, std::ostream *out)
{
    *out << row.name;
}

class RefusedSettings : public SettingsToModule, public testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusedSettings, ShowReadFailedAndTouchNoDevice)
{
    // The simulator is running although nothing may contact it, so zero connections shows
    // restraint and not an absent device.
    startModule(SimulatedDevice{});
    GetParam().prepare(dirs);
    settings = loadFirmwareSettings();
    // Makes sure that the prepared files really are objectionable before the refusal is judged.
    ASSERT_FALSE(missingSettingsNotice(settings).isEmpty());

    runFirmwareUpdate(owner, channel, settings);

    EXPECT_EQ(owner.messages, QList<int>{TextId::ReadFailed});
    EXPECT_EQ(owner.settingsProblems, 1);
    EXPECT_TRUE(owner.progress.isEmpty());
    EXPECT_TRUE(commandsOnceAtLeast(0).isEmpty());
    EXPECT_EQ(simulator.connections(moduleIp), 0);
}

// Most rows leave the system file from SetUp in place, so a usable password exists there, and
// misspelt_key must still be refused. In user_file_cannot_be_read a directory stands at the file's
// path, which makes opening it as a file fail.
const RefusalCase refusalCases[] = {
    {"fresh_installation_with_the_shipped_file",
     [](const SettingsDirs &d) { d.writeShippedFile("system"); }},
    {"user_file_cannot_be_read",
     [](const SettingsDirs &d) { ASSERT_TRUE(QDir().mkpath(d.fileOf("user"))); }},
    // Not taken for an absent file: the system-wide settings must not win silently.
    {"user_file_is_a_link_to_nothing",
     [](const SettingsDirs &d) {
         // Only the parent directory is made; the link itself takes the place of the file.
         ASSERT_TRUE(QDir().mkpath(QFileInfo(d.fileOf("user")).path()));
         // The first argument is the target, which is never created, so the link exists but leads
         // to nothing.
         ASSERT_TRUE(QFile::link(d.fileOf("user") + u".moved"_s, d.fileOf("user")));
     }},
    {"password_with_a_tab", [](const SettingsDirs &d) { d.write("user", "FirmwareServerPassword=pa\tss\n"); }},
    {"misspelt_key", [](const SettingsDirs &d) { d.write("user", "FirmwareServerPasword=pa,ss\n"); }},
};

INSTANTIATE_TEST_SUITE_P(Files, RefusedSettings, testing::ValuesIn(refusalCases), caseName<RefusalCase>);

} // namespace
