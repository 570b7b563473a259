// SPDX-License-Identifier: MIT
// How a module comes back after an update, as its announcements show it.
#include "AnnouncementReceiver.h"
#include "DeviceSimulator.h"
#include "RawClient.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QList>
#include <QSet>

namespace {

using namespace std::chrono_literals;
using Arrival = AnnouncementReceiver::Arrival;
using Then = RestartAfterUpdate::Then;

// The pause below is a plain number, not computed from this, so change the two together. The
// planned silences of 600 ms must stay longer than the pause, or a restart would go unnoticed.
constexpr int intervalMs = 50;
// Six intervals without an announcement from a module: it is restarting.
constexpr auto pause = 300ms;
// Announced by modules whose own version these tests leave unset. The closing comma ends the
// number, so 4.410 would not pass for 4.41.
const QByteArray oldVersion = "Ver 2.38.3,";
const QByteArray newVersion = "Ver 4.41,";

// Logs in, sends an update command and waits for its reply.
void update(const QString &ip, quint16 port, const QByteArray &command, const QByteArray &replyMark)
{
    RawClient client;
    // A failed ASSERT leaves only this function, so callers look at HasFatalFailure() before they
    // go on.
    ASSERT_EQ(client.connectTo(ip, port), 0);
    ASSERT_EQ(client.receive(7), QByteArray("*HELLO*"));
    ASSERT_TRUE(client.send("$$$\r\n" + command + "\r\n"));
    QByteArray reply;
    // TCP may split the reply anywhere, so pieces are joined until the mark shows up; ten pieces
    // without it end the wait.
    for (int piece = 0; piece < 10 && !reply.contains(replyMark); ++piece)
        reply += client.receiveOnce(5000);
    ASSERT_TRUE(reply.contains(replyMark)) << reply.toStdString();
}

void drain(AnnouncementReceiver &receiver)
{
    QByteArray payload;
    QString source;
    while (receiver.receive(&payload, &source, 0)) {}
}

struct Heard {
    Arrival at;
    QByteArray payload;
};

// NeverAgain and NoRestart both leave nothing after a pause; the test tells them apart by how long
// the module was silent at the end.
enum class Outcome { NewVersion, OldVersion, NeverAgain, NoRestart };

struct RestartCase {
    const char *name;
    QByteArray command;
    bool updateSucceeds;
    QByteArray replyMark;
    RestartAfterUpdate restart;
    bool announcesBeforeThePause;
    Outcome outcome;
};

// GoogleTest finds this through the namespace of RestartCase and prints the name in place of raw
// bytes.
void PrintTo(const RestartCase &row, std::ostream *out)
{
    *out << row.name;
}

class SimulatorRestart : public testing::TestWithParam<RestartCase> {};

// A second module, never updated, keeps announcing beside it: its datagrams
// tell when the module has had time for its whole restart and a little more.
TEST_P(SimulatorRestart, AnnouncementsAfterTheUpdate)
{
    const RestartCase &row = GetParam();
    AnnouncementReceiver receiver;
    SimulatedDevice module;
    module.ip = QStringLiteral("127.0.6.50");
    module.announceIntervalMs = intervalMs;
    module.versionAfterUpdate = QStringLiteral("4.41");
    module.restartAfterUpdate = row.restart;
    // Both flags follow the row, so either of the two update commands succeeds or fails as the row
    // says.
    module.bootImageOk = row.updateSucceeds;
    module.ftpUpdateOk = row.updateSucceeds;
    SimulatedDevice witness;
    witness.ip = QStringLiteral("127.0.6.51");
    witness.announceIntervalMs = intervalMs;
    DeviceSimulator simulator;
    QString error;
    ASSERT_TRUE(simulator.start({module, witness}, 0, receiver.port, &error)) << error.toStdString();

    update(module.ip, simulator.commandPort(), row.command, row.replyMark);
    if (HasFatalFailure())
        return;
    const Arrival updated = std::chrono::system_clock::now();
    // The reply went out before anything of the restart: what came before it
    // is from before the update.
    drain(receiver);
    // The plan's delay and silence plus 600 ms: {300, 600} ends 1500 ms after the update. The
    // extra 600 ms leave room for about twelve announcements after a comeback, or for a silence
    // clearly longer than the pause.
    const Arrival end = updated + std::chrono::milliseconds(row.restart.delayMs + row.restart.silentMs) + 2 * pause;
    QList<Heard> heard;
    for (;;) {
        Heard one;
        QString source;
        // The witness keeps datagrams coming, so a silent module does not make this fail; only a
        // witness datagram from end or later stops the loop.
        ASSERT_TRUE(receiver.receive(&one.payload, &source, &one.at, 5000));
        if (source == module.ip)
            heard.append(one);
        else if (one.at >= end)
            break;
    }

    // Split at the first pause, counted from the update.
    Arrival previous = updated;
    // Afterwards previous is the last arrival before the pause, or updated if there was none.
    // Arrivals every 50 ms up to 300 and then at 950 give split 6, since 950 - 300 is not under
    // 300; a first arrival at 600 gives split 0 and an empty before.
    qsizetype split = 0;
    while (split < heard.size() && heard[split].at - previous < pause)
        previous = heard[split++].at;
    const QList<Heard> before = heard.first(split);
    const QList<Heard> after = heard.sliced(split);
    EXPECT_EQ(!before.isEmpty(), row.announcesBeforeThePause) << before.size();
    for (const Heard &one : before)
        EXPECT_TRUE(one.payload.contains(oldVersion)) << one.payload.toStdString();
    const QByteArray expectedAfter = row.outcome == Outcome::NewVersion ? newVersion : oldVersion;
    switch (row.outcome) {
    case Outcome::NewVersion:
    case Outcome::OldVersion:
        EXPECT_GE(after.size(), 2);
        for (const Heard &one : after)
            EXPECT_TRUE(one.payload.contains(expectedAfter)) << one.payload.toStdString();
        break;
    case Outcome::NeverAgain:
        EXPECT_TRUE(after.isEmpty()) << after.size();
        // An empty after also fits a module that never stopped, so the silence up to end is
        // measured too. With {300, 0} the last announcement comes near 300 ms and end is at 900
        // ms, about 600 ms of silence.
        EXPECT_GE(end - previous, pause);
        break;
    case Outcome::NoRestart:
        EXPECT_TRUE(after.isEmpty()) << after.size();
        EXPECT_LT(end - previous, pause);
        break;
    }
}

// The failed update carries a plan too, with Then::Never, which would silence the module if it
// ran; announcements up to end show that it did not. The names become part of the test names, so
// they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Plans, SimulatorRestart,
    testing::Values(
        RestartCase{"SilentThenNewVersion", "boot image 12", true, "=OK", {0, 600, Then::NewVersion}, false,
                    Outcome::NewVersion},
        RestartCase{"SilentThenOldVersion", "ftp update", true, "UPDATE OK", {0, 600, Then::OldVersion}, false,
                    Outcome::OldVersion},
        RestartCase{"AnnouncesOnBeforeTheRestart", "boot image 12", true, "=OK", {300, 600, Then::NewVersion}, true,
                    Outcome::NewVersion},
        RestartCase{"AnnouncesOnThenNeverAgain", "boot image 12", true, "=OK", {300, 0, Then::Never}, true,
                    Outcome::NeverAgain},
        RestartCase{"NeverAgainAtOnce", "ftp update", true, "UPDATE OK", {0, 0, Then::Never}, false, Outcome::NeverAgain},
        RestartCase{"FailedUpdateRestartsNothing", "boot image 12", false, "=ERR", {0, 600, Then::Never}, true,
                    Outcome::NoRestart}),
    [](const testing::TestParamInfo<RestartCase> &caseInfo) { return std::string(caseInfo.param.name); });

TEST(SimulatorRestartPlan, IntoNewFirmwareNeedsTheNewVersion)
{
    SimulatedDevice device;
    device.ip = QStringLiteral("127.0.6.52");
    // A default plan counts as a restart into new firmware, and versionAfterUpdate is left unset,
    // which start must refuse.
    device.restartAfterUpdate = RestartAfterUpdate{};
    DeviceSimulator simulator;
    QString error;
    EXPECT_FALSE(simulator.start({device}, 0, 0, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("127.0.6.52 restarts into new firmware"))) << error.toStdString();
}

// A module that restarts as soon as the download is asked for: it falls
// silent at once, its restart cuts the connection before the answer is due,
// and it comes back on its new version.
TEST(SimulatorRestartPlan, AtTheCommandCutsTheConnectionBeforeTheAnswer)
{
    AnnouncementReceiver receiver;
    SimulatedDevice module;
    module.ip = QStringLiteral("127.0.6.53");
    module.announceIntervalMs = intervalMs;
    module.versionAfterUpdate = QStringLiteral("4.41");
    // Longer than the 1500 ms the client waits below, so a connection closed within that time was
    // cut by the restart, not after the answer.
    module.ftpUpdateDelayMs = 2000;
    RestartAfterUpdate restart{0, 400, Then::NewVersion};
    restart.atCommand = true;
    restart.dropsConnections = true;
    module.restartAfterUpdate = restart;
    DeviceSimulator simulator;
    QString error;
    ASSERT_TRUE(simulator.start({module}, 0, receiver.port, &error)) << error.toStdString();

    RawClient client;
    ASSERT_EQ(client.connectTo(module.ip, simulator.commandPort()), 0);
    ASSERT_EQ(client.receive(7), QByteArray("*HELLO*"));
    ASSERT_TRUE(client.send("$$$\r\nftp update\r\n"));
    const auto asked = std::chrono::steady_clock::now();
    drain(receiver);
    const QByteArray replies = client.receive(4096, 1500);
    EXPECT_TRUE(client.closedByPeer);
    EXPECT_FALSE(replies.contains("UPDATE OK")) << replies.toStdString();
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 1500ms) << "the restart cut the connection at once";

    QByteArray payload;
    QString source;
    // The first announcement after the drain must already carry the new version; an old one here
    // would mean the module had not fallen silent.
    ASSERT_TRUE(receiver.receive(&payload, &source, 5000));
    EXPECT_EQ(source, module.ip);
    EXPECT_TRUE(payload.contains(newVersion)) << payload.toStdString();
}

// A fleet whose restarts all run at the same time: every module falls silent
// at its update, and every one comes back on the new version.
TEST(SimulatorRestartFleet, TwoHundredFiftySixModulesRestartTogether)
{
    AnnouncementReceiver receiver;
    QList<SimulatedDevice> fleet;
    for (int host = 0; host < 256; ++host) {
        SimulatedDevice device;
        device.ip = QStringLiteral("127.0.6.%1").arg(host);
        device.announceIntervalMs = 200;
        device.versionAfterUpdate = QStringLiteral("4.41");
        device.restartAfterUpdate = RestartAfterUpdate{0, 1000, Then::NewVersion};
        fleet.append(device);
    }
    DeviceSimulator simulator;
    QString error;
    ASSERT_TRUE(simulator.start(fleet, 0, receiver.port, &error)) << error.toStdString();
    for (const SimulatedDevice &device : std::as_const(fleet)) {
        update(device.ip, simulator.commandPort(), "boot image 12", "=OK");
        if (HasFatalFailure())
            return;
    }
    // Modules updated first may be back already; they announce again every 200 ms, so dropping
    // their datagrams loses none of them. From here on an old version is an error, whichever
    // module sends it.
    drain(receiver);

    // A set, since modules that are back repeat themselves while others are still silent; its size
    // counts modules, not datagrams.
    QSet<QString> back;
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (back.size() < fleet.size() && std::chrono::steady_clock::now() < deadline) {
        QByteArray payload;
        QString source;
        ASSERT_TRUE(receiver.receive(&payload, &source));
        ASSERT_TRUE(payload.contains(newVersion)) << source.toStdString() << ": " << payload.toStdString();
        back.insert(source);
    }
    EXPECT_EQ(back.size(), fleet.size());
}

} // namespace
