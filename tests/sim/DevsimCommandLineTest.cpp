// SPDX-License-Identifier: MIT
#include "RawClient.h"
#include "support/BoundSocket.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

#include <sys/socket.h>

namespace {

// Runs the program at DEVSIM_PATH as a separate process and judges it from outside, by its exit,
// its output and its TCP port. The refusal cases start it with arguments it must turn down and
// look for the reason on standard error. The last test writes a scenario, learns the chosen port
// from the program's output through waitForOutput, talks to it with RawClient and then ends it
// with SIGTERM.
const QString devsim = QStringLiteral(DEVSIM_PATH);

// Holds a TCP port on one loopback address, as another program would.
class TakenPort : public BoundSocket {
public:
    // A listening socket blocks a second bind to the same address and port even where both sockets
    // set SO_REUSEADDR; a socket that is merely bound would not.
    explicit TakenPort(const char *ip) : BoundSocket(SOCK_STREAM, ip) { ::listen(fd, 1); }
};

// TAKEN in arguments and expectedMessage stands for a port number that is known only once the test
// runs.
struct RefusalCase {
    const char *name;
    QStringList arguments;
    QString expectedMessage;
};

class DevsimRefuses : public testing::TestWithParam<RefusalCase> {};

TEST_P(DevsimRefuses, WithAClearMessageAndFailureExit)
{
    const RefusalCase &row = GetParam();
    // Lives to the end of the test, so the port stays occupied for as long as the process runs. It
    // is set up for every row, though only rows that mention TAKEN depend on it.
    TakenPort taken("127.0.6.20");
    // The row is const and replaceInStrings edits in place, hence the copy. Lists without TAKEN
    // pass through unchanged.
    QStringList arguments = row.arguments;
    arguments.replaceInStrings(QStringLiteral("TAKEN"), QString::number(taken.port));

    QProcess process;
    process.start(devsim, arguments);
    // Also false when the program could not be started. A program that accepts the arguments and
    // goes on serving fails here after 20 seconds.
    ASSERT_TRUE(process.waitForFinished(20000));
    // The exit code means something only after a normal exit; a crash must not count as a refusal.
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_NE(process.exitCode(), 0);
    const QString message = QString::fromLocal8Bit(process.readAllStandardError());
    const QString expected = QString(row.expectedMessage).replace(QStringLiteral("TAKEN"),
                                                                  QString::number(taken.port));
    EXPECT_TRUE(message.contains(expected)) << message.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DevsimRefuses,
    testing::Values(
        RefusalCase{"TakenCommandPort",
                    {QStringLiteral("--ip"), QStringLiteral("127.0.6.20"), QStringLiteral("--command-port"),
                     QStringLiteral("TAKEN"), QStringLiteral("--announcement-port"), QStringLiteral("0")},
                    QStringLiteral("cannot listen on 127.0.6.20:TAKEN")},
        RefusalCase{"AddressOffLoopback",
                    {QStringLiteral("--ip"), QStringLiteral("192.0.2.10"), QStringLiteral("--command-port"),
                     QStringLiteral("0"), QStringLiteral("--announcement-port"), QStringLiteral("0")},
                    QStringLiteral("192.0.2.10 is not a loopback address")},
        RefusalCase{"MissingScenario",
                    {QStringLiteral("--scenario"), QStringLiteral("/nonexistent/scenario.json")},
                    QStringLiteral("cannot read /nonexistent/scenario.json")}),
    [](const testing::TestParamInfo<RefusalCase> &caseInfo) { return std::string(caseInfo.param.name); });

// Reads the program's output until a line matches or the time is up.
QString waitForOutput(QProcess &process, QString &seen, const QRegularExpression &pattern)
{
    // The text already in seen is matched before more is read, because an earlier call may have
    // read past its own match. A silent program that keeps running is given up after 100 waits of
    // 200 ms, about 20 seconds.
    for (int round = 0; round < 100; ++round) {
        const QRegularExpressionMatch match = pattern.match(seen);
        // The last captured index is 1 for a pattern with one group, which gives the group, and 0
        // for a pattern without groups, which gives the whole match.
        if (match.hasMatch())
            return match.captured(match.lastCapturedIndex());
        if (!process.waitForReadyRead(200) && process.state() == QProcess::NotRunning)
            break;
        seen += QString::fromLocal8Bit(process.readAllStandardOutput());
    }
    return {};
}

TEST(Devsim, LogsExchangesWithoutThePasswordAndEndsOnSigterm)
{
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    const QString scenarioPath = directory.filePath(QStringLiteral("one.json"));
    QFile scenario(scenarioPath);
    ASSERT_TRUE(scenario.open(QIODevice::WriteOnly));
    // Port 0 leaves the choice to the system, so the test has to read the real port from the
    // output.
    scenario.write(R"({"commandPort": 0, "announcementPort": 0,
                      "devices": [{"ip": "127.0.6.21", "password": "hush_word", "greeting": ""}]})");
    // Closing flushes the text to disk, which must happen before the process opens the file.
    scenario.close();

    QProcess process;
    process.start(devsim, {QStringLiteral("--scenario"), scenarioPath});
    // Gathers the output of both waits, so the password check further down covers everything read
    // since the start.
    QString output;
    const QString port =
        waitForOutput(process, output, QRegularExpression(QStringLiteral("command port (\\d+),")));
    ASSERT_FALSE(port.isEmpty()) << output.toStdString();

    RawClient client;
    ASSERT_EQ(client.connectTo(QStringLiteral("127.0.6.21"), port.toUShort()), 0);
    ASSERT_EQ(client.receive(5), QByteArray("PASS?"));
    // The password goes out twice, as the login line and as the argument of a set command, so both
    // ways into the log are tried.
    ASSERT_TRUE(client.send("hush_word\r\n$$$\r\nset ftp pass hush_word\r\n"));
    // The last of the three lines is awaited, so the earlier ones are in output too. The newline
    // in the pattern makes sure that the logged command is complete before it is searched for the
    // password.
    EXPECT_FALSE(waitForOutput(process, output,
                               QRegularExpression(QStringLiteral("(127.0.6.21 <- set ftp pass .*)\n")))
                     .isEmpty())
        << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("127.0.6.21 <- $$$  -> command mode")));
    EXPECT_FALSE(output.contains(QStringLiteral("hush_word"))) << output.toStdString();

    // Sends SIGTERM on Unix. Without a handler the signal would kill the process and Qt would
    // report CrashExit, so the checks below show an orderly end.
    process.terminate();
    ASSERT_TRUE(process.waitForFinished(20000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
}

} // namespace
