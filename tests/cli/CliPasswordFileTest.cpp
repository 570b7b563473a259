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
};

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
        }
        return path;
    }

    QTemporaryDir directory;
};

// A usable file gives its first line exactly; anything else ends the program
// with status 2 before any device is touched, naming the file and what is
// wrong, never what it holds.
TEST_P(PasswordFile, GivesTheFirstLineOrRefusesTheFile)
{
    const QString path = pathWithContent();
    if (const std::optional<QString> expected = GetParam().password) {
        const PasswordSource::FromFile read = PasswordSource::readPasswordFile(path);
        EXPECT_EQ(read.password, expected);
        EXPECT_TRUE(read.problem.isEmpty());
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
