// SPDX-License-Identifier: MIT
#include "DeviceSimulator.h"
#include "ScenarioFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QList>

namespace {

// Checks that scenario JSON turns into the right Scenario, that faulty JSON is refused with a
// message naming the problem, and that the shipped scenarios can be played. The field tests hand
// literal text to ScenarioFile::parse, while the shipped files go through ScenarioFile::load and
// then DeviceSimulator::start. Results and messages come back through pointers, so the tests that
// expect success assert the returned flag before they look at the Scenario.
TEST(ScenarioFile, ReadsEveryKindOfField)
{
    const QByteArray json = R"({
        "commandPort": 2001, "announcementPort": 0,
        "devices": [
            {"ip": "127.0.6.30", "password": "secret", "ioValue": "8F08", "flood": true,
             "replyPieces": 3, "setReplies": {"set ftp dir": "ERR: Bad Args\r\n"},
             "replies": {"get mac": "a\u0000b"}, "versionAfterUpdate": "4.41"},
            {"ioValue": 512}
        ]})";
    Scenario scenario;
    QString error;
    ASSERT_TRUE(ScenarioFile::parse(json, &scenario, &error)) << error.toStdString();
    EXPECT_EQ(scenario.commandPort, 2001);
    EXPECT_EQ(scenario.announcementPort, 0);
    // An assertion, since the lines below index into the list.
    ASSERT_EQ(scenario.devices.size(), 2);
    const SimulatedDevice &first = scenario.devices[0];
    EXPECT_EQ(first.ip, QStringLiteral("127.0.6.30"));
    EXPECT_EQ(first.password, QStringLiteral("secret"));
    // A string is read as hexadecimal digits, here in upper case: "8F08" gives 0x8f08.
    EXPECT_EQ(first.ioValue, 0x8f08);
    EXPECT_TRUE(first.flood);
    EXPECT_EQ(first.replyPieces, 3);
    EXPECT_EQ(first.setReplies.value(QStringLiteral("set ftp dir")), QByteArray("ERR: Bad Args\r\n"));
    // The length is given because a QByteArray made from a plain literal would end at the zero
    // byte and hold only "a".
    EXPECT_EQ(first.replies.value(QStringLiteral("get mac")), QByteArray("a\0b", 3));
    EXPECT_EQ(first.versionAfterUpdate, QStringLiteral("4.41"));
    // Fields left out keep the defaults.
    const SimulatedDevice &second = scenario.devices[1];
    // A JSON number is taken at its plain value, unlike a string: 512 is 0x200.
    EXPECT_EQ(second.ioValue, 0x200);
    // Compared with a fresh SimulatedDevice, so a changed default address or greeting does not
    // break this test.
    EXPECT_EQ(second.ip, SimulatedDevice{}.ip);
    EXPECT_EQ(second.greeting, SimulatedDevice{}.greeting);
    EXPECT_TRUE(second.closeOnWrongPassword);
    EXPECT_TRUE(second.versionAfterUpdate.isEmpty());
}

TEST(ScenarioFile, ReadsRestartAfterUpdate)
{
    // The devices cover a full object, one without times, one that begins at the command, an empty
    // object and no object at all.
    const QByteArray json = R"({"devices": [
        {"restartAfterUpdate": {"delayMs": 1000, "silentMs": 12000, "then": "old"}},
        {"restartAfterUpdate": {"then": "never"}},
        {"restartAfterUpdate": {"silentMs": 5000, "then": "new", "begins": "command", "dropsConnections": true}},
        {"restartAfterUpdate": {}},
        {}
    ]})";
    Scenario scenario;
    QString error;
    ASSERT_TRUE(ScenarioFile::parse(json, &scenario, &error)) << error.toStdString();
    ASSERT_EQ(scenario.devices.size(), 5);
    // Holds just the fields that vary between several devices. The two flags are set by the third
    // device alone and are checked by index in the loop.
    struct Expected {
        int delayMs;
        int silentMs;
        RestartAfterUpdate::Then then;
    };
    // Four rows for five devices, as the last device has no restart. The row for the empty object
    // shows the defaults: no delay, no silence, and the new version afterwards.
    const QList<Expected> expected{{1000, 12000, RestartAfterUpdate::Then::OldVersion},
                                   {0, 0, RestartAfterUpdate::Then::Never},
                                   {0, 5000, RestartAfterUpdate::Then::NewVersion},
                                   {0, 0, RestartAfterUpdate::Then::NewVersion}};
    for (qsizetype index = 0; index < expected.size(); ++index) {
        const std::optional<RestartAfterUpdate> &restart = scenario.devices[index].restartAfterUpdate;
        // Must stop the test on failure, because reading through an empty optional is undefined.
        // The number printed counts from 1, as the parser's own messages do.
        ASSERT_TRUE(restart.has_value()) << "device " << index + 1;
        EXPECT_EQ(restart->delayMs, expected[index].delayMs) << "device " << index + 1;
        EXPECT_EQ(restart->silentMs, expected[index].silentMs) << "device " << index + 1;
        EXPECT_EQ(restart->then, expected[index].then) << "device " << index + 1;
        // Index 2 is the third device, the one with "begins": "command"; leaving the field out
        // must give false.
        EXPECT_EQ(restart->atCommand, index == 2) << "device " << index + 1;
        EXPECT_EQ(restart->dropsConnections, index == 2) << "device " << index + 1;
    }
    // A missing object differs from an empty one: {} asks for a restart with default values, while
    // nothing at all means no restart.
    EXPECT_FALSE(scenario.devices[4].restartAfterUpdate.has_value());
}

// The scenarios that come with the simulator read and start. They are played
// on this program's own addresses with a free port, not on the real ports.
TEST(ScenarioFile, ShippedScenariosStart)
{
    // entryList returns bare file names, so the directory is put in front again for load.
    const QStringList files = QDir(QStringLiteral(SCENARIO_DIR)).entryList({QStringLiteral("*.json")}, QDir::Files);
    // With a wrong SCENARIO_DIR the list would be empty and the loop would pass without testing
    // anything; these two names guard against that.
    ASSERT_TRUE(files.contains(QStringLiteral("demo.json"))) << files.join(QLatin1Char(' ')).toStdString();
    ASSERT_TRUE(files.contains(QStringLiteral("verification.json")));
    for (const QString &file : files) {
        Scenario scenario;
        QString error;
        ASSERT_TRUE(ScenarioFile::load(QStringLiteral(SCENARIO_DIR "/") + file, &scenario, &error))
            << error.toStdString();
        for (qsizetype index = 0; index < scenario.devices.size(); ++index)
            scenario.devices[index].ip = QStringLiteral("127.0.6.%1").arg(60 + index);
        // A new simulator for each file, as the devices of every file are put on the same range of
        // addresses.
        DeviceSimulator simulator;
        EXPECT_TRUE(simulator.start(scenario.devices, 0, 0, &error)) << file.toStdString() << ": "
                                                                     << error.toStdString();
    }
}

// expectedError is only the part of the message that matters, which leaves the wording around it
// free to change.
struct BadScenario {
    const char *name;
    QByteArray json;
    QString expectedError;
};

class ScenarioFileRejects : public testing::TestWithParam<BadScenario> {};

TEST_P(ScenarioFileRejects, WithAMessageNamingTheProblem)
{
    Scenario scenario;
    QString error;
    // Only the returned flag and the message are checked; what a refused parse leaves in scenario
    // is not laid down here.
    EXPECT_FALSE(ScenarioFile::parse(GetParam().json, &scenario, &error));
    EXPECT_TRUE(error.contains(GetParam().expectedError)) << error.toStdString();
}

// Each row breaks one rule. WrongKind puts a good device first, so "device 2" proves that the
// count starts at 1 and follows the list. "12345" has five hexadecimal digits where 16 bits hold
// four, and 70000 is above the highest port, 65535. "silentMS" differs from the real field only in
// case, so names are case-sensitive. Faults inside restartAfterUpdate are reported with the outer
// field's name in front.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScenarioFileRejects,
    testing::Values(
        BadScenario{"BrokenJson", R"({"devices": [)", QStringLiteral("not valid JSON")},
        BadScenario{"NoDevices", R"({"devices": []})", QStringLiteral("no devices")},
        BadScenario{"MisspelledField", R"({"devices": [{"pasword": "x"}]})",
                    QStringLiteral("device 1: unknown field \"pasword\"")},
        BadScenario{"WrongKind", R"({"devices": [{}, {"flood": "yes"}]})",
                    QStringLiteral("device 2: \"flood\"")},
        BadScenario{"IoValueTooWide", R"({"devices": [{"ioValue": "12345"}]})",
                    QStringLiteral("\"ioValue\"")},
        BadScenario{"RestartNotAnObject", R"({"devices": [{"restartAfterUpdate": "new"}]})",
                    QStringLiteral("device 1: \"restartAfterUpdate\" has a value of the wrong kind")},
        BadScenario{"RestartBeginsNeither", R"({"devices": [{"restartAfterUpdate": {"begins": "later"}}]})",
                    QStringLiteral("device 1: \"restartAfterUpdate\": \"begins\" has a value of the wrong kind")},
        BadScenario{"RestartFieldMisspelled", R"({"devices": [{"restartAfterUpdate": {"silentMS": 5000}}]})",
                    QStringLiteral("device 1: \"restartAfterUpdate\": unknown field \"silentMS\"")},
        BadScenario{"RestartEndingUnknown", R"({"devices": [{"restartAfterUpdate": {"then": "later"}}]})",
                    QStringLiteral("device 1: \"restartAfterUpdate\": \"then\" has a value of the wrong kind")},
        BadScenario{"RestartSilenceNegative", R"({"devices": [{"restartAfterUpdate": {"silentMs": -1}}]})",
                    QStringLiteral("\"silentMs\" has a value of the wrong kind")},
        BadScenario{"PortOutOfRange", R"({"commandPort": 70000, "devices": [{}]})",
                    QStringLiteral("\"commandPort\"")}),
    [](const testing::TestParamInfo<BadScenario> &caseInfo) { return std::string(caseInfo.param.name); });

} // namespace
