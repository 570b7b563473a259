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
        environment.insert(u"LANGUAGE"_s, u"en"_s);
        // Empty counts as not set: the program must still ask on the terminal.
        environment.insert(u"TAMSEL_DEVICE_PASSWORD"_s, QString());
    }

    void startModule(const SimulatedDevice &device)
    {
        QString error;
        ASSERT_TRUE(simulator.start({device}, commandPort, announcementPort, &error)) << error.toStdString();
    }

    void startProgram(const QStringList &arguments)
    {
        ASSERT_TRUE(program.start(QStringLiteral(TAMSEL_FIRMUP_CLI), arguments, environment));
    }

    // password: empty for a module that asks for none.
    static SimulatedDevice module(const QString &password = {})
    {
        SimulatedDevice device;
        device.ip = deviceIp;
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

struct PromptCase {
    std::string name;
    QStringList arguments;
    bool ctrlC; // typed on the terminal; otherwise SIGTERM from elsewhere
    int status;
};

class PromptSignal : public CliTerminalTest, public testing::WithParamInterface<PromptCase> {};

// A signal while the password prompt is open ends the program at once, with
// echo back on, the half-typed password discarded and nothing sent, in either
// stop mode: the LED check still ends at once on a signal, an update has begun
// the graceful stop when it asks.
TEST_P(PromptSignal, EndsAtOnceWithEchoOnAndSendsNothing)
{
    startModule(module(u"module-Pw-3"_s));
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
    // The half-typed password was discarded: never echoed, nothing left for
    // the shell to read after the program.
    EXPECT_EQ(program.output().find("Pw", beforeSignal), std::string::npos) << program.output();
    EXPECT_EQ(program.unreadInput().find("Pw"), std::string::npos);
    simulator.stop();
    EXPECT_FALSE(simulator.receivedBytes(deviceIp).contains("Typed-Pw"));
}

const QStringList updateOne{u"update"_s, deviceIp, u"--listen"_s, u"30"_s};
const PromptCase promptCases[] = {
    {"LedCheckCtrlC", {u"led"_s, deviceIp}, true, ExitStatus::Interrupted},
    {"UpdateCtrlC", updateOne, true, ExitStatus::Interrupted},
    {"UpdateSigterm", updateOne, false, ExitStatus::Terminated},
};
INSTANTIATE_TEST_SUITE_P(Modes, PromptSignal, testing::ValuesIn(promptCases), caseName<PromptCase>);

struct StopCase {
    std::string name;
    QStringList arguments;
    std::string readyWhen; // on the terminal before the first signal
    bool updating;         // and the update asked the module to ping
    std::vector<int> sent; // one after another
    int status;
    std::string lastWords; // empty: none can be seen
    bool stalled = false;  // the terminal's output is stopped (Ctrl+S) before the first signal
};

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
    EXPECT_NE(program.output().find(GetParam().lastWords), std::string::npos) << program.output();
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
