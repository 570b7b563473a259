// SPDX-License-Identifier: MIT
// The device password from --password-file, through real files.

#include "CliFixture.h"
#include "cli/ExitStatus.h"
#include "support/GTestNames.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <optional>

namespace {

// Every file that gives a password holds this, so that a message can be
// checked for not quoting the file.
constexpr char secret[] = "Secret7";

enum class Place { File, Missing, Directory };

struct PasswordFileCase {
    std::string name;
    QByteArray content;
    std::optional<QString> password; // none: the file is refused
    QString problem;                 // what the refusal says is wrong, or how it begins
    Place place = Place::File;
    QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    QString warning{};               // about a file that others may read: its mode
};

void PrintTo(const PasswordFileCase &row, std::ostream *out)
{
    *out << row.name;
}

class PasswordFile : public testing::TestWithParam<PasswordFileCase> {
protected:
    QString pathWithContent()
    {
        const QString path = directory.filePath(u"device-password"_s);
        if (GetParam().place == Place::Directory)
            QDir(directory.path()).mkdir(u"device-password"_s);
        if (GetParam().place == Place::File) {
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(GetParam().content);
            file.setPermissions(GetParam().permissions);
        }
        return path;
    }

    QTemporaryDir directory;
};

// A usable file gives its first line exactly, with a warning on standard
// error when others than its owner may read it (naming the file and its mode);
// anything else ends the program with status 2 before any device is touched,
// naming the file and what is wrong. Neither says what the file holds.
TEST_P(PasswordFile, GivesTheFirstLineOrRefusesTheFile)
{
    const QString path = pathWithContent();
    if (const std::optional<QString> expected = GetParam().password) {
        const PasswordSource::FromFile read = PasswordSource::readPasswordFile(path);
        EXPECT_EQ(read.password, expected);
        EXPECT_TRUE(read.problem.isEmpty());

        // Settings that allow no update end the run right after the file is read.
        BufferConsole console;
        CliContext context(console);
        context.loadSettings = [] { return FirmwareSettings{}; };
        EXPECT_EQ(runCli({u"tamsel-firmup-cli"_s, u"update"_s, u"--all"_s, u"--password-file"_s, path}, context),
                  ExitStatus::UsageOrSettings);
        const QString warning = u"tamsel-firmup-cli: warning: password file %1 can be read by others than its "
                                "owner (mode %2); chmod 600 it\n"_s.arg(path, GetParam().warning);
        EXPECT_EQ(console.stdErr().startsWith(warning), !GetParam().warning.isEmpty()) << console.stdErr().toStdString();
        EXPECT_EQ(console.stdErr().count(u"warning"_s), GetParam().warning.isEmpty() ? 0 : 1);
        EXPECT_FALSE(console.stdErr().contains(QLatin1StringView(secret)));
        return;
    }
    BufferConsole console;
    CliContext context(console);
    const int status =
        runCli({u"tamsel-firmup-cli"_s, u"led"_s, u"127.0.9.120"_s, u"--password-file"_s, path}, context);
    EXPECT_EQ(status, ExitStatus::UsageOrSettings);
    const QString said = console.stdErr();
    EXPECT_TRUE(said.startsWith(u"tamsel-firmup-cli: password file %1: %2"_s.arg(path, GetParam().problem)))
        << said.toStdString();
    EXPECT_EQ(said.count(u'\n'), 1);
    EXPECT_FALSE(console.stdErr().contains(QLatin1StringView(secret)));
    EXPECT_TRUE(console.stdOut().isEmpty());
}

const QString notUtf8 = u"the first line is not UTF-8 text"_s;
const QString controlCharacter = u"the first line holds a control character (a tab, for one)"_s;
const QString emptyLine = u"the first line is empty"_s;
const QString tooLong = u"the first line is longer than 4096 bytes"_s;

const PasswordFileCase passwordFiles[] = {
    {"Line", "Secret7\n", u"Secret7"_s, {}},
    {"NoLineEnd", "Secret7", u"Secret7"_s, {}},
    {"CrLfAndMoreLines", "Secret7\r\nsecond line\n", u"Secret7"_s, {}},
    {"Utf8BlanksKeptMarkDropped", "\xEF\xBB\xBF p\xC3\xA4ss Secret7 \n", u" p\u00E4ss Secret7 "_s, {}},
    {"LongestLine", QByteArray(4096, 'x') + "\r\n", QString(4096, u'x'), {}},
    {"GroupMayRead", "Secret7\n", u"Secret7"_s, {}, Place::File,
     QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup, u"0640"_s},
    {"AnyoneMayRead", "Secret7\n", u"Secret7"_s, {}, Place::File,
     QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther, u"0644"_s},
    {"OthersMayWriteOnly", "Secret7\n", u"Secret7"_s, {}, Place::File,
     QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::WriteOther, {}},
    {"Latin1", "p\xE4ss-Secret7\n", std::nullopt, notUtf8},
    {"Tab", "Secret7\tx\n", std::nullopt, controlCharacter},
    {"Nul", QByteArray("Secret7\0x\n", 10), std::nullopt, controlCharacter},
    {"Escape", "Secret7\x1b[2J\n", std::nullopt, controlCharacter},
    {"EmptyFile", "", std::nullopt, u"the file is empty"_s},
    {"EmptyFirstLine", "\nSecret7\n", std::nullopt, emptyLine},
    {"OnlyCrLf", "\r\nSecret7\n", std::nullopt, emptyLine},
    {"LineTooLong", QByteArray(4097, 'x') + "\n", std::nullopt, tooLong},
    {"NoLineEndTooLong", QByteArray(5000, 'x'), std::nullopt, tooLong},
    {"Missing", {}, std::nullopt, u"cannot be read: No such file or directory"_s, Place::Missing},
    {"Directory", {}, std::nullopt, u"cannot be read: "_s, Place::Directory},
};
INSTANTIATE_TEST_SUITE_P(Files, PasswordFile, testing::ValuesIn(passwordFiles), caseName<PasswordFileCase>);

} // namespace
