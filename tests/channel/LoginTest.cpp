// SPDX-License-Identifier: MIT
#include "ChannelModule.h"
#include "channel/TextId.h"

#include "channel/ChannelStatus.h"
#include "channel/Login.h"

using namespace Qt::StringLiterals;

namespace {

// Runs enterCommandMode() against a simulated module and checks its result together with the bytes
// on the wire, the dialogs, the messages, the password the owner still holds and the connections
// made. Each LoginCase is one login, prepared by its device function, held password and dialog
// answers. The sequence test at the end makes three logins on one channel and one owner, because
// the password that is kept or dropped between logins lives in the owner.
struct LoginCase {
    const char *name;
    std::function<void(SimulatedDevice &)> device;
    // With 0 a held password is sent or the user is asked; with 1 a locked module gives
    // PasswordRequired even if a password is held, and that password stays as it was.
    int noPasswordPrompt;
    QString heldPassword;
    // std::nullopt stands for a cancelled dialog, after which the module still receives a bare
    // line end.
    QList<std::optional<QString>> answers; // what the user does in each password dialog
    int result;
    QByteArray wire;                       // everything the module received
    int dialogs;
    QList<int> messages;
    QString passwordAfter;
    int connections;
};

// Googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LoginCase; without it a failure would print the row's raw bytes.
void PrintTo(const LoginCase &row, std::ostream *out)
{
    *out << row.name;
}

void locked(SimulatedDevice &device)
{
    device.password = u"s3cret"_s;
}

// WithParamInterface adds just the parameter, since ChannelModule already brings testing::Test and
// TestWithParam would bring it a second time.
class LoginTest : public ChannelModule, public testing::WithParamInterface<LoginCase> {};

TEST_P(LoginTest, ReachesCommandModeOrFailsAsExpected)
{
    const LoginCase &row = GetParam();
    SimulatedDevice device;
    // Rows with nullptr hold an empty std::function, and calling one throws
    // std::bad_function_call.
    if (row.device)
        row.device(device);
    startModule(device);
    owner.password = row.heldPassword;
    owner.passwordAnswers = row.answers;

    EXPECT_EQ(enterCommandMode(channel, owner, moduleIp, row.noPasswordPrompt), row.result);

    EXPECT_EQ(channel.isOpen(), row.result == ChannelStatus::Success);
    EXPECT_EQ(owner.passwordDialogs, row.dialogs);
    EXPECT_EQ(owner.messages, row.messages);
    EXPECT_EQ(owner.password, row.passwordAfter);
    channel.closeConnection();
    // The wire and connections columns of such a row are not compared, as the test ends here.
    if (device.refuseConnections) {
        EXPECT_EQ(simulator.connections(moduleIp), 0);
        return;
    }
    EXPECT_EQ(settledWire(), row.wire);
    // Has to follow settledWire(), whose marker makes the extra connection: a row with 2 expects 3
    // here.
    EXPECT_EQ(simulator.connections(moduleIp), row.connections + 1); // + the marker's connection
}

// Has to stand above loginCases: both are initialized at run time in the order of their
// definitions, and a row copies this string.
const QString longPassword(300, u'p');

const LoginCase loginCases[] = {
    {"no_prompt", nullptr, 0, {}, {}, ChannelStatus::Success, "$$$\r\n", 0, {}, {}, 2},
    {"scan_without_prompt_keeps_held_password", nullptr, 1, u"old"_s, {}, ChannelStatus::Success, "$$$\r\n", 0,
     {}, u"old"_s, 2},
    {"silent_after_connect_connects_third_time", [](SimulatedDevice &d) { d.greeting.clear(); }, 0,
     {}, {}, ChannelStatus::Success, "$$$\r\n", 0, {}, {}, 3},
    {"prompt_not_allowed", locked, 1, {}, {u"s3cret"_s}, ChannelStatus::PasswordRequired, "", 0, {},
     {}, 2},
    {"prompt_not_allowed_despite_held_password", locked, 1, u"s3cret"_s, {},
     ChannelStatus::PasswordRequired, "", 0, {}, u"s3cret"_s, 2},
    {"prompt_asks_user", locked, 0, {}, {u"s3cret"_s}, ChannelStatus::Success, "s3cret\r\n$$$\r\n", 1,
     {}, u"s3cret"_s, 2},
    {"prompt_behind_other_text",
     [](SimulatedDevice &d) {
         locked(d);
         d.greeting = "line one\r\nabc";
     },
     0, {}, {u"s3cret"_s}, ChannelStatus::Success, "s3cret\r\n$$$\r\n", 1, {}, u"s3cret"_s, 2},
    {"held_password_sent_without_asking", locked, 0, u"s3cret"_s, {}, ChannelStatus::Success,
     "s3cret\r\n$$$\r\n", 0, {}, u"s3cret"_s, 2},
    {"cancel_sends_bare_line_end", locked, 0, {}, {std::nullopt}, ChannelStatus::ClosedByDevice,
     "\r\n", 1, {TextId::WrongPassword}, {}, 2},
    {"wrong_password_then_closed", locked, 0, {}, {u"guess"_s}, ChannelStatus::ClosedByDevice,
     "guess\r\n", 1, {TextId::WrongPassword}, {}, 2},
    {"wrong_held_password_forgotten", locked, 0, u"stale"_s, {}, ChannelStatus::ClosedByDevice,
     "stale\r\n", 0, {TextId::WrongPassword}, {}, 2},
    {"zero_byte_reply_to_password",
     [](SimulatedDevice &d) {
         locked(d);
         d.closeOnWrongPassword = false;
     },
     0, {}, {u"guess"_s}, ChannelStatus::EmptyPasswordReply, "guess\r\n", 1, {TextId::WrongPassword}, {},
     2},
    {"no_reply_to_password",
     [](SimulatedDevice &d) {
         // Even the right password counts as rejected when no reply comes: the held one is dropped
         // and WrongPassword is shown, though the result is TimedOut.
         locked(d);
         d.silentAfter = u"s3cret"_s;
     },
     0, u"s3cret"_s, {}, ChannelStatus::TimedOut, "s3cret\r\n", 0, {TextId::WrongPassword}, {}, 2},
    {"overlong_password_never_sent", locked, 0, longPassword, {}, ChannelStatus::SocketError, "", 0,
     {TextId::WrongPassword}, {}, 2},
    // A line break would end the password early and hand the rest to the
    // module as a command: nothing at all is sent.
    {"typed_password_with_line_break", locked, 0, {}, {u"s3cret\r\nfactory RESET"_s},
     ChannelStatus::SocketError, "", 1, {TextId::WrongPassword}, {}, 2},
    {"held_password_with_control_character", locked, 0, u"s3cret\x1b"_s, {}, ChannelStatus::SocketError, "",
     0, {TextId::WrongPassword}, {}, 2},
    {"escape_answered_with_anything",
     [](SimulatedDevice &d) { d.replies.insert(u"$$$"_s, "ERR: whatever\r\n"); }, 0, {}, {},
     ChannelStatus::Success, "$$$\r\n", 0, {}, {}, 2},
    {"escape_not_answered", [](SimulatedDevice &d) { d.silentAfter = u"$$$"_s; }, 0, {}, {},
     ChannelStatus::TimedOut, "$$$\r\n", 0, {}, {}, 2},
    {"escape_answered_by_closing", [](SimulatedDevice &d) { d.closeAfter = u"$$$"_s; }, 0, {}, {},
     ChannelStatus::ClosedByDevice, "$$$\r\n", 0, {}, {}, 2},
    {"nothing_listens", [](SimulatedDevice &d) { d.refuseConnections = true; }, 0, u"s3cret"_s, {},
     ChannelStatus::SocketError, {}, 0, {}, u"s3cret"_s, 0},
};

INSTANTIATE_TEST_SUITE_P(Paths, LoginTest, testing::ValuesIn(loginCases), caseName<LoginCase>);

class LoginSequenceTest : public ChannelModule {};

// A rejected password is forgotten, so the next login asks again; an accepted
// one is kept and serves the login after it without asking.
TEST_F(LoginSequenceTest, RejectedPasswordIsAskedAgainAcceptedOneIsReused)
{
    SimulatedDevice device;
    locked(device);
    startModule(device);
    owner.passwordAnswers = {u"guess"_s, u"s3cret"_s};

    EXPECT_EQ(enterCommandMode(channel, owner, moduleIp, 0), ChannelStatus::ClosedByDevice);
    // No closeConnection() is needed before this login, because a failed one leaves the channel
    // closed.
    EXPECT_EQ(enterCommandMode(channel, owner, moduleIp, 0), ChannelStatus::Success);
    channel.closeConnection();
    EXPECT_EQ(enterCommandMode(channel, owner, moduleIp, 0), ChannelStatus::Success);

    EXPECT_EQ(owner.passwordDialogs, 2);
    EXPECT_EQ(owner.messages, QList<int>{TextId::WrongPassword});
    EXPECT_EQ(owner.password, u"s3cret"_s);
    channel.closeConnection();
    // One "guess" from the first login, then password and escape from each of the other two; the
    // third sends "s3cret" without a dialog.
    EXPECT_EQ(settledWire(), "guess\r\ns3cret\r\n$$$\r\ns3cret\r\n$$$\r\n");
}

} // namespace
