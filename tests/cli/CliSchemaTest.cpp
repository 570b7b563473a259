// SPDX-License-Identifier: MIT
// The JSON of every command, as the program prints it, against the schema
// that is installed with the package.
#include "CliFixture.h"

#include "channel/OutcomeWords.h"
#include "cli/ExitStatus.h"

#include <QProcess>
#include <QTemporaryDir>

namespace {
// Runs a range of commands against simulated modules, saves what each prints with --json, and has
// an external Python validator check the saved documents against the schema in one go. A second
// test needs no simulator: it reads the schema and the manual page as files and compares their
// word lists with the program's own words. Its three helpers each reduce one source to a
// QStringList, so a plain equality also checks the order.
class CliSchemaTest : public CliFixture {};

TEST_F(CliSchemaTest, EveryCommandsDocumentFollowsTheSchema)
{
    // The three modules differ so that the reports do too: one lists an image to boot, one is
    // locked by a password, one is already on 4.41.
    SimulatedDevice boot = cliModule(131);
    boot.listing = "ls\r\n 12  101  3   wifly-GSX-400.img\r\n<4.00> ";
    SimulatedDevice locked = cliModule(132);
    locked.password = u"pw-132"_s;
    const SimulatedDevice newer = cliModule(133, u"4.41"_s);
    start({boot, locked, newer}, 100);
    const QString nobody = u"127.0.9.139"_s;

    const QList<QStringList> commands{
        {u"scan"_s, u"--listen"_s, u"1"_s},
        {u"query"_s, boot.ip, nobody, u"00:06:66:00:00:01"_s, u"--listen"_s, u"1"_s},
        {u"led"_s, boot.ip},
        {u"update"_s, u"--all"_s, u"--dry-run"_s, u"--listen"_s, u"1"_s},
        {u"update"_s, boot.ip, locked.ip, newer.ip, nobody, u"--listen"_s, u"1"_s},
        {u"update"_s, boot.ip, u"--listen"_s, u"1"_s, u"--verify-wait"_s, u"0.5"_s, u"--force"_s, u"--canary"_s, u"1"_s},
        {u"update"_s, u"--jobs"_s, u"many"_s},
        {u"history"_s},
        {u"devices"_s},
        {u"forget"_s, u"00:06:66:00:00:02"_s},
    };
    // Must outlive the validator, since the directory and its documents are deleted when this goes
    // out of scope.
    QTemporaryDir documents;
    QStringList paths;
    for (const QStringList &command : commands) {
        console.clear();
        // The exit status is ignored on purpose: some of these commands fail, such as "--jobs
        // many", and their output has to follow the schema as well.
        run(command + QStringList{u"--json"_s});
        // The running number keeps repeated commands apart: the update runs become update3.json to
        // update6.json.
        QFile document(documents.filePath(command.first() + QString::number(paths.size()) + u".json"_s));
        ASSERT_TRUE(document.open(QIODevice::WriteOnly));
        document.write(console.stdOut().toUtf8());
        paths.append(document.fileName());
    }

    QProcess validator;
    // Puts the validator's standard error into readAll() too, so a failure shows its full output.
    validator.setProcessChannelMode(QProcess::MergedChannels);
    validator.start(QStringLiteral(TAMSEL_PYTHON3),
                    QStringList{QStringLiteral(TAMSEL_VALIDATE_JSON), QStringLiteral(TAMSEL_CLI_SCHEMA)} + paths);
    ASSERT_TRUE(validator.waitForFinished(60000));
    EXPECT_EQ(validator.exitCode(), 0) << validator.readAll().toStdString();
}
// The words of a list in the manual page: the ".B word" entries of the
// indented list that follows the line ".B key".
QStringList manualPageWords(const QString &page, const QString &key)
{
    const QStringList lines = page.split(u'\n');
    QStringList words;
    const qsizetype at = lines.indexOf(u".B "_s + key);
    if (at < 0 || lines.value(at + 1) == u".RS"_s)
        ADD_FAILURE() << "no list for " << key.toStdString();
    // A missing key leaves at at -1, so index starts at 0 and the loop ends at once with no words.
    for (qsizetype index = at + 1; index >= 1 && index < lines.size() && lines.at(index) != u".RE"_s; ++index) {
        // Only a ".B" line right after ".TP" is an entry; bold text within a description is passed
        // over. An entry ".B not\-found" yields "not-found".
        if (lines.at(index - 1) == u".TP"_s && lines.at(index).startsWith(u".B "_s))
            words.append(lines.at(index).mid(3).replace(u"\\-"_s, u"-"_s));
    }
    return words;
}

QStringList schemaWords(const QJsonObject &definition)
{
    QStringList words;
    for (const QJsonValue &word : definition.value(u"enum"_s).toArray()) {
        // A null in the enum only permits an absent value and is no word.
        if (!word.isNull())
            words.append(word.toString());
    }
    return words;
}

template <typename Range> QStringList programWords(const Range &values)
{
    QStringList words;
    for (const auto value : values)
        words.append(OutcomeWords::of(value));
    return words;
}

// The results, reasons, paths and access modes that the program writes are
// the ones the schema and the manual page list, in the same order.
TEST(CliVocabularyTest, SchemaAndManualPageListTheProgramsWords)
{
    QFile schemaFile(QStringLiteral(TAMSEL_CLI_SCHEMA));
    ASSERT_TRUE(schemaFile.open(QIODevice::ReadOnly));
    const QJsonObject definitions = QJsonDocument::fromJson(schemaFile.readAll()).object().value(u"$defs"_s).toObject();
    const QJsonObject device = definitions.value(u"device"_s).toObject().value(u"properties"_s).toObject();
    QFile pageFile(QStringLiteral(TAMSEL_CLI_MANUAL_PAGE));
    ASSERT_TRUE(pageFile.open(QIODevice::ReadOnly));
    const QString page = QString::fromUtf8(pageFile.readAll());

    const QStringList results = programWords(OutcomeWords::allResults);
    const QStringList reasons = programWords(OutcomeWords::allReasons);
    EXPECT_EQ(schemaWords(definitions.value(u"result"_s).toObject()), results);
    EXPECT_EQ(schemaWords(definitions.value(u"reasonCode"_s).toObject()), reasons);
    // The values are spelled out in the schema's order, so a path added to the schema must be
    // added here too.
    EXPECT_EQ(schemaWords(device.value(u"path"_s).toObject()),
              programWords(std::initializer_list<UpdatePath>{UpdatePath::BootImage, UpdatePath::Download}));
    EXPECT_EQ(schemaWords(device.value(u"accessMode"_s).toObject()),
              programWords(std::initializer_list<AccessMode>{AccessMode::AdHoc, AccessMode::AccessPoint,
                                                             AccessMode::Infrastructure, AccessMode::PasswordLocked}));
    EXPECT_EQ(manualPageWords(page, u"result"_s), results);
    EXPECT_EQ(manualPageWords(page, u"reasonCode"_s), reasons);
}
} // namespace
