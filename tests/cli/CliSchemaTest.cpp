// SPDX-License-Identifier: MIT
// The JSON of every command, as the program prints it, against the schema
// that is installed with the package.
#include "CliFixture.h"

#include "cli/ExitStatus.h"

#include <QProcess>
#include <QTemporaryDir>

namespace {
class CliSchemaTest : public CliFixture {};

TEST_F(CliSchemaTest, EveryCommandsDocumentFollowsTheSchema)
{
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
        {u"update"_s, u"--jobs"_s, u"many"_s},
    };
    QTemporaryDir documents;
    QStringList paths;
    for (const QStringList &command : commands) {
        console.clear();
        run(command + QStringList{u"--json"_s});
        QFile document(documents.filePath(command.first() + QString::number(paths.size()) + u".json"_s));
        ASSERT_TRUE(document.open(QIODevice::WriteOnly));
        document.write(console.stdOut().toUtf8());
        paths.append(document.fileName());
    }

    QProcess validator;
    validator.setProcessChannelMode(QProcess::MergedChannels);
    validator.start(QStringLiteral(TAMSEL_PYTHON3),
                    QStringList{QStringLiteral(TAMSEL_VALIDATE_JSON), QStringLiteral(TAMSEL_CLI_SCHEMA)} + paths);
    ASSERT_TRUE(validator.waitForFinished(60000));
    EXPECT_EQ(validator.exitCode(), 0) << validator.readAll().toStdString();
}
} // namespace
