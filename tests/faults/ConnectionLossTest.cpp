// SPDX-License-Identifier: MIT
#include "FaultFixture.h"

#include <tuple>

namespace {

// The module drops the connection right after one line of the update, either
// with a clean close or with a reset, and never answers that line.
struct LossCase {
    const char *name;
    QString line; // "<password>": the password line
    QList<int> messages;
    QList<int> progress;
};

enum class Ending { Close, Reset };

void PrintTo(const LossCase &c, std::ostream *out)
{
    *out << c.name;
}

void PrintTo(Ending ending, std::ostream *out)
{
    *out << (ending == Ending::Close ? "close" : "reset");
}

class ConnectionLossTest : public FaultFixture, public testing::WithParamInterface<std::tuple<LossCase, Ending>> {};

TEST_P(ConnectionLossTest, UpdateEndsWithItsMessageAndNothingOpen)
{
    const auto &[c, ending] = GetParam();
    SimulatedDevice device = faultModule(40);
    device.listing = "ls\r\n 12  101  3   wifly-GSX-400.img\r\n<4.00> ";
    if (c.line == u"<password>")
        device.password = owner.password = u"secret"_s;
    if (c.line.startsWith(u"set ") || c.line == u"ftp update")
        device.listing.clear(); // no stored image: the download path
    (ending == Ending::Close ? device.closeAfter : device.resetAfter) = c.line;
    start({device});

    update(device.ip);

    EXPECT_EQ(owner.messages, c.messages);
    EXPECT_EQ(owner.progress, c.progress);
    if (c.line == u"<password>") {
        EXPECT_TRUE(owner.password.isEmpty()) << "a password the module did not take is forgotten";
    }
}

const QList<int> refused{TextId::ReadFailed};
const QList<int> failed{TextId::UpdateFailed};

const LossCase lossCases[] = {
    {"password", u"<password>"_s, {TextId::WrongPassword, TextId::ReadFailed}, {}},
    {"command_mode", u"$$$"_s, refused, {}},
    {"ping", u"ping ping.example.net"_s, refused, {}},
    {"listing", u"ls"_s, failed, {10}},
    {"boot_image", u"boot image 12"_s, failed, {10}},
    {"dns_backup", u"set dns backup ftp.example.net"_s, failed, {10}},
    {"ftp_port", u"set ftp port 21"_s, failed, {10}},
    {"ftp_dir", u"set ftp dir tamselfirm"_s, failed, {10}},
    {"ftp_user", u"set ftp user download_user"_s, failed, {10}},
    {"ftp_pass", u"set ftp pass test-only-pass"_s, failed, {10}},
    {"ftp_filename", u"set ftp filename wifly3-400.img"_s, failed, {10}},
    // The first attempt's reply fails; the other two cannot even be sent.
    {"ftp_update", u"ftp update"_s, failed, {10, 10, 20, 30}},
};

std::string lossName(const testing::TestParamInfo<std::tuple<LossCase, Ending>> &row)
{
    return std::string(std::get<0>(row.param).name) + (std::get<1>(row.param) == Ending::Close ? "_close" : "_reset");
}

INSTANTIATE_TEST_SUITE_P(Stages, ConnectionLossTest,
                         testing::Combine(testing::ValuesIn(lossCases), testing::Values(Ending::Close, Ending::Reset)),
                         lossName);

} // namespace
