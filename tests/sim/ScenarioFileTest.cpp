// SPDX-License-Identifier: MIT
#include "ScenarioFile.h"

#include <gtest/gtest.h>

namespace {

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
    ASSERT_EQ(scenario.devices.size(), 2);
    const SimulatedDevice &first = scenario.devices[0];
    EXPECT_EQ(first.ip, QStringLiteral("127.0.6.30"));
    EXPECT_EQ(first.password, QStringLiteral("secret"));
    EXPECT_EQ(first.ioValue, 0x8f08);
    EXPECT_TRUE(first.flood);
    EXPECT_EQ(first.replyPieces, 3);
    EXPECT_EQ(first.setReplies.value(QStringLiteral("set ftp dir")), QByteArray("ERR: Bad Args\r\n"));
    EXPECT_EQ(first.replies.value(QStringLiteral("get mac")), QByteArray("a\0b", 3));
    EXPECT_EQ(first.versionAfterUpdate, QStringLiteral("4.41"));
    // Fields left out keep the defaults.
    const SimulatedDevice &second = scenario.devices[1];
    EXPECT_EQ(second.ioValue, 0x200);
    EXPECT_EQ(second.ip, SimulatedDevice{}.ip);
    EXPECT_EQ(second.greeting, SimulatedDevice{}.greeting);
    EXPECT_TRUE(second.closeOnWrongPassword);
    EXPECT_TRUE(second.versionAfterUpdate.isEmpty());
}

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
    EXPECT_FALSE(ScenarioFile::parse(GetParam().json, &scenario, &error));
    EXPECT_TRUE(error.contains(GetParam().expectedError)) << error.toStdString();
}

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
        BadScenario{"PortOutOfRange", R"({"commandPort": 70000, "devices": [{}]})",
                    QStringLiteral("\"commandPort\"")}),
    [](const testing::TestParamInfo<BadScenario> &caseInfo) { return std::string(caseInfo.param.name); });

} // namespace
