// SPDX-License-Identifier: MIT
// The real tamsel-firmup-cli on a terminal of its own, with the real protocol
// timing and ports: the password prompt, Ctrl+C and SIGTERM.

#include "DeviceSimulator.h"
#include "TerminalProcess.h"
#include "cli/ExitStatus.h"
#include "support/GTestNames.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <future>
#include <mutex>
#include <vector>

using namespace Qt::StringLiterals;

namespace {
constexpr quint16 commandPort = 2000;
constexpr quint16 announcementPort = 55555;
const QString deviceIp = u"127.0.9.110"_s;
const QString otherIp = u"127.0.9.111"_s;

class CliTerminalTest : public testing::Test {
protected:
    CliTerminalTest()
    {
        QDir(config.path()).mkpath(u"Ondrel"_s);
        QFile settings(config.filePath(u"Ondrel/tamsel-firmup.conf"_s));
        if (settings.open(QIODevice::WriteOnly))
            settings.write("FirmwareServerHost=ftp.example.invalid\nFirmwareServerPassword=test-ftp-pass\n"
                           "ReachabilityHost=ping.example.invalid\n");
        environment.insert(u"XDG_CONFIG_HOME"_s, config.path());
        environment.insert(u"XDG_CONFIG_DIRS"_s, config.path() + u"/none"_s);
        environment.insert(u"XDG_STATE_HOME"_s, config.path() + u"/state"_s); // the ledger
        environment.insert(u"LANGUAGE"_s, u"en"_s);
        // Empty counts as not set: the program must still ask on the terminal.
        environment.insert(u"TAMSEL_DEVICE_PASSWORD"_s, QString());
    }

    void startModules(const QList<SimulatedDevice> &devices)
    {
        QString error;
        ASSERT_TRUE(simulator.start(devices, commandPort, announcementPort, &error)) << error.toStdString();
    }
    void startModule(const SimulatedDevice &device) { startModules({device}); }

    void startProgram(const QStringList &arguments)
    {
        ASSERT_TRUE(program.start(QStringLiteral(TAMSEL_FIRMUP_CLI), arguments, environment));
    }

    // password: empty for a module that asks for none.
    static SimulatedDevice module(const QString &password = {}, const QString &ip = deviceIp)
    {
        SimulatedDevice device;
        device.ip = ip;
        device.announceIntervalMs = 200;
        device.password = password;
        return device;
    }

    void TearDown() override { simulator.stop(); } // before any logger's captures go

    QTemporaryDir config;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    DeviceSimulator simulator;
    TerminalProcess program;
};

// Ctrl+D at the prompt: echo comes back on, and the device that wanted a
// password fails.
TEST_F(CliTerminalTest, EndOfInputAtThePromptLeavesEchoOn)
{
    startModule(module(u"module-Pw-3"_s));
    startProgram({u"led"_s, deviceIp});

    ASSERT_TRUE(program.waitForOutput("Please enter your password.")) << program.output();
    EXPECT_NE(program.output().find("TAMSEL_DEVICE_PASSWORD is empty"), std::string::npos) << program.output();
    EXPECT_FALSE(program.echoIsOn());
    program.type("\x04");
    EXPECT_EQ(program.finish(), ExitStatus::SomeFailed) << program.output();
    EXPECT_TRUE(program.echoIsOn());
}

// The prompt is the controlling terminal's, as ssh's and sudo's: with
// standard error in a log (2>run.log) it still shows on the terminal, the log
// does not hold it, and what is typed there reaches the module.
TEST_F(CliTerminalTest, PromptIsOnTheTerminalWhenStandardErrorIsALog)
{
    startModule(module(u"module-Pw-3"_s));
    const QString log = config.filePath(u"run.log"_s);
    ASSERT_TRUE(program.start(QStringLiteral(TAMSEL_FIRMUP_CLI), {u"led"_s, deviceIp}, environment, log));

    ASSERT_TRUE(program.waitForOutput("Please enter your password.")) << program.output();
    EXPECT_FALSE(program.echoIsOn());
    program.type("module-Pw-3\n");
    EXPECT_EQ(program.finish(), ExitStatus::AllWell) << program.output();
    EXPECT_TRUE(program.echoIsOn());
    QFile logged(log);
    ASSERT_TRUE(logged.open(QIODevice::ReadOnly));
    const QByteArray written = logged.readAll();
    EXPECT_FALSE(written.contains("password")) << written.toStdString();
    EXPECT_TRUE(written.contains("Green LED is on the blink.")) << written.toStdString();
}

struct PromptCase {
    std::string name;
    QStringList arguments;
    bool ctrlC; // typed on the terminal; otherwise SIGTERM from elsewhere
    int status;
    bool graceful; // the run ends by itself, with its summary, rather than at once
};

void PrintTo(const PromptCase &row, std::ostream *out)
{
    *out << row.name;
}

class PromptSignal : public CliTerminalTest, public testing::WithParamInterface<PromptCase> {};

// A signal while the password prompt is open puts echo back on, discards the
// half-typed password and sends nothing, in either stop mode. The LED check
// ends at once; an update, which has begun the graceful stop when it asks,
// stops as after any first signal: the other device under way is not
// abandoned, and the summary tells how both ended.
TEST_P(PromptSignal, EchoComesBackAndNothingIsSent)
{
    startModules({module(u"module-Pw-3"_s), module({}, otherIp)});
    startProgram(GetParam().arguments);

    ASSERT_TRUE(program.waitForOutput("Please enter your password.")) << program.output();
    EXPECT_FALSE(program.echoIsOn());
    program.type("Typed-Pw");
    const size_t beforeSignal = program.output().size();
    if (GetParam().ctrlC)
        program.type("\x03");
    else
        program.signal(SIGTERM);
    ASSERT_TRUE(program.waitForOutput("tamsel-firmup-cli: ", beforeSignal)) << program.output();
    // A prompt that kept reading would now take the whole line and send it.
    program.type("-4711\n");

    EXPECT_EQ(program.finish(), GetParam().status) << program.output();
    EXPECT_TRUE(program.echoIsOn());
    for (const QString &ip : GetParam().graceful ? QStringList{deviceIp, otherIp} : QStringList{deviceIp}) {
        EXPECT_EQ(program.output().find(ip.toStdString() + "  ") != std::string::npos, GetParam().graceful)
            << program.output();
    }
    // The half-typed password was discarded: never echoed, nothing left for
    // the shell to read after the program.
    EXPECT_EQ(program.output().find("Pw", beforeSignal), std::string::npos) << program.output();
    EXPECT_EQ(program.unreadInput().find("Pw"), std::string::npos);
    simulator.stop();
    EXPECT_FALSE(simulator.receivedBytes(deviceIp).contains("Typed-Pw"));
}

const QStringList updateOne{u"update"_s, deviceIp, u"--listen"_s, u"30"_s};
const QStringList updateTwo{u"update"_s, deviceIp, otherIp, u"--jobs"_s, u"2"_s, u"--listen"_s, u"30"_s};
const PromptCase promptCases[] = {
    {"LedCheckCtrlC", {u"led"_s, deviceIp}, true, ExitStatus::Interrupted, false},
    {"UpdateCtrlC", updateTwo, true, ExitStatus::Interrupted, true},
    {"UpdateSigterm", updateTwo, false, ExitStatus::Terminated, true},
};
INSTANTIATE_TEST_SUITE_P(Modes, PromptSignal, testing::ValuesIn(promptCases), caseName<PromptCase>);

struct StopCase {
    std::string name;
    QStringList arguments;
    std::string readyWhen; // on the terminal before the first signal
    bool updating;         // and the update asked the module to ping
    std::vector<int> sent; // one after another
    int status;
    std::string outputAtExit; // empty: none can be seen
    bool stalled = false;  // the terminal's output is stopped (Ctrl+S) before the first signal
};

void PrintTo(const StopCase &row, std::ostream *out)
{
    *out << row.name;
}

class StopSignal : public CliTerminalTest, public testing::WithParamInterface<StopCase> {
protected:
    std::promise<void> pingAsked;
    std::once_flag once;
};

// Each signal ends the run with its own status: at once while nothing changes
// on a device, on the second signal of a graceful stop, and when a graceful
// stop comes to its end. A terminal that takes no output holds up neither
// the stop nor the end at once.
TEST_P(StopSignal, EndsWithTheSignalsOwnStatus)
{
    SimulatedDevice device = module();
    // Unanswered: the device stays in its update until the reply wait ends, far
    // longer than the test takes to send its signals.
    device.silentAfter = u"ping ping.example.invalid"_s;
    simulator.setLogger([&](const QString &line) {
        if (line.contains(u"<- ping "_s))
            std::call_once(once, [&] { pingAsked.set_value(); });
    });
    startModule(device);
    startProgram(GetParam().arguments);

    ASSERT_TRUE(program.waitForOutput(GetParam().readyWhen)) << program.output();
    if (GetParam().updating) {
        ASSERT_EQ(pingAsked.get_future().wait_for(TerminalProcess::patience), std::future_status::ready);
    }
    if (GetParam().stalled)
        program.type("\x13");
    const std::vector<int> &sent = GetParam().sent;
    for (size_t i = 0; i < sent.size(); ++i) {
        const size_t before = program.output().size();
        program.signal(sent[i]);
        if (i + 1 < sent.size() && !GetParam().stalled) {
            ASSERT_TRUE(program.waitForOutput("stopping", before)) << program.output();
        }
    }
    EXPECT_EQ(program.finish(), GetParam().status) << program.output();
    EXPECT_NE(program.output().find(GetParam().outputAtExit), std::string::npos) << program.output();
}

const std::string listening = "Listening for announcements";
const StopCase stopCases[] = {
    {"ScanSigterm", {u"scan"_s, u"--listen"_s, u"600"_s}, listening, false, {SIGTERM}, ExitStatus::Terminated,
     "tamsel-firmup-cli: terminated"},
    // The blinking is cut short, the LED turned off, and the run ends by itself.
    {"LedCheckSigterm", {u"led"_s, deviceIp}, "Green LED is on the blink.", false, {SIGTERM},
     ExitStatus::Terminated, "tamsel-firmup-cli: stopping"},
    {"UpdateSigintThenSigterm", updateOne, listening, true, {SIGINT, SIGTERM}, ExitStatus::Terminated,
     "tamsel-firmup-cli: terminated"},
    {"UpdateSigtermThenSigint", updateOne, listening, true, {SIGTERM, SIGINT}, ExitStatus::Interrupted,
     "tamsel-firmup-cli: interrupted"},
    // Pending together, SIGINT comes first.
    {"UpdateOnAStoppedTerminal", updateOne, listening, true, {SIGINT, SIGTERM}, ExitStatus::Terminated, "", true},
};
INSTANTIATE_TEST_SUITE_P(Modes, StopSignal, testing::ValuesIn(stopCases), caseName<StopCase>);

} // namespace
