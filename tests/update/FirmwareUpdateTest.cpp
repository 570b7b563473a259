// SPDX-License-Identifier: MIT
#include "UpdateModule.h"
#include "channel/ChannelStatus.h"
#include "channel/TextId.h"

#include "channel/DialogTexts.h"
#include "update/FirmwareUpdate.h"
#include "update/InternetAccessCheck.h"

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// Runs updateFirmware against a simulated module, one table row at a time, and compares the
// outcome, the messages shown, the progress values, the lines received and the connections with
// what the row expects. A row first alters the simulated device, then startModule runs, then the
// row alters the settings and the owner. The expected command lists grow from one another in the
// order of a run: login and ping, listing, FTP settings, download. A separate last test calls the
// internet check alone and shows that the channel still takes commands afterwards.
constexpr int WrongPassword = 133;
constexpr int ReadFailed = 145;
constexpr int UpdateFailed = 247;
constexpr int UpdateSucceeded = 249;
constexpr int NoInternet = 251;

// How the update ends, as the program's outcome says it.
struct Ending {
    Result result;
    ReasonCode reason = ReasonCode::None;
    // True as soon as a boot image or set command has gone out, even if the update then fails:
    // boot_image_refused expects Failed with true, while listing_never_comes expects Failed with
    // false.
    bool changed = false;
    // Stays empty when the run ends before the listing has decided between stored image and
    // download. A missing FTP host still gives Download, because that choice comes before the FTP
    // settings are checked.
    std::optional<UpdatePath> path = std::nullopt;
};

struct UpdateCase {
    const char *name;
    // May be null; the row then runs against a default SimulatedDevice.
    std::function<void(SimulatedDevice &)> device;
    std::function<void(FirmwareSettings &, FakeOwner &)> setup;
    // The exact sequence, repeats included. A download reports 10 a second time once its settings
    // are accepted, so settings_command_refused ends with a single 10.
    QList<int> progress;
    QList<int> messages;
    QStringList commands; // every line the module received, in order
    // Two in each row that reaches the module, zero where the run is refused before any traffic.
    int connections;
    Ending ending;
    bool settingsBlamed = false; // the 145 among the messages names the settings as its cause
};

// The ping goes out in command mode, so it has to follow $$$; ls comes only after an answer that
// counts as reachable.
const QStringList loggedIn{u"$$$"_s, u"ping ping.example.net"_s};
// Objects in one source file are initialised from top to bottom, so each list must stay below the
// one it extends, and updateCases below them all.
const QStringList listed = loggedIn + QStringList{u"ls"_s};
// The values have to agree with the settings passed to updateFirmware, and the order is checked
// too. Rows that stop partway spell out the lines up to the stop, such as the three that end with
// set ftp dir.
const QStringList configured = listed + QStringList{
    u"set dns backup ftp.example.net"_s, u"set ftp port 21"_s,       u"set ftp dir tamselfirm"_s,
    u"set ftp user download_user"_s,     u"set ftp pass test-only-pass"_s, u"set ftp filename wifly3-400.img"_s};
const QStringList downloadedOnce = configured + QStringList{u"ftp update"_s};

// Reply bytes with zero bytes inside.
template <std::size_t N> QByteArray raw(const char (&bytes)[N])
{
    // N counts the zero that ends the literal, so N - 1 drops that one and keeps those inside.
    // Built from a plain pointer, the array would end at the first zero, and a reply starting with
    // \0 would be empty.
    return QByteArray(bytes, N - 1);
}

// Returns a new list, so the shared lists above stay unchanged for the other rows.
QStringList plus(QStringList lines, const QStringList &more)
{
    return lines + more;
}

// Gives the device a listing in which only imageLine can name the wanted image. The fixed entry 11
// is a different file, so picking the wrong line would show up as boot image 11. imageLine may
// hold several lines joined by \r\n.
void storedImage(SimulatedDevice &device, const QByteArray &imageLine)
{
    device.listing = "ls\r\nFL#  SIZ  FLAGS\r\n 11   59  3   wifly3-238.mif\r\n" + imageLine
        + "\r\n\r\n247 Free, Boot=11, Backup=0\r\n<4.00> ";
}

// GoogleTest finds this by the argument's namespace when it prints a parameter, so it must stay
// beside UpdateCase; without it a failing row would appear as a dump of bytes.
void PrintTo(const UpdateCase &row, std::ostream *out)
{
    *out << row.name;
}

// UpdateModule already is a GoogleTest fixture, so only WithParamInterface is added; TestWithParam
// would bring in a second testing::Test base.
class FirmwareUpdateTest : public UpdateModule, public testing::WithParamInterface<UpdateCase> {};

TEST_P(FirmwareUpdateTest, DrivesTheModuleAndReportsOnce)
{
    const UpdateCase &row = GetParam();
    SimulatedDevice device;
    // Calling an empty std::function throws, hence the test here and before setup.
    if (row.device)
        row.device(device);
    startModule(device);
    if (row.setup)
        row.setup(settings, owner);

    // The programs print the settings notice themselves, once a run; the
    // update prints nothing, however many run side by side.
    testing::internal::CaptureStderr();
    // Settings are passed as they stand after setup, so a row's changes must be complete by now.
    const OperationOutcome outcome = updateFirmware(owner, channel, settings);
    // Fetching the text also ends the capture; GoogleTest allows only one stderr capture at a
    // time, so the next row depends on this call.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // The dialog shows what the outcome says; the outcome alone decides it.
    EXPECT_TRUE(owner.messages.isEmpty());
    // From here on owner.messages holds what the outcome alone produced, which is what the row's
    // message list is compared with.
    DialogTexts::show(owner, outcome);

    EXPECT_EQ(outcome.operation, Operation::Update);
    EXPECT_EQ(outcome.result, row.ending.result);
    EXPECT_EQ(outcome.reason, row.ending.reason);
    EXPECT_EQ(outcome.changed, row.ending.changed);
    EXPECT_EQ(outcome.path, row.ending.path);

    // Holds for each ending, success, failure and refusal alike: the update leaves no open
    // connection behind.
    EXPECT_FALSE(channel.isOpen());
    EXPECT_EQ(owner.progress, row.progress);
    EXPECT_EQ(owner.messages, row.messages);
    EXPECT_EQ(owner.settingsProblems, row.settingsBlamed ? 1 : 0);
    // Whole lists are compared, so an extra or misplaced command fails the row just as a missing
    // one does.
    EXPECT_EQ(commandsOnceAtLeast(row.commands.size()), row.commands);
    EXPECT_EQ(simulator.connections(moduleIp), row.connections);
}

// Values are positional and follow UpdateCase: device, setup, progress, messages, commands,
// connections, ending, settingsBlamed. In the first row {10, 100} is therefore the progress and
// {UpdateSucceeded} the messages.
const UpdateCase updateCases[] = {
    {"boot_stored_image_blank_and_two_digits",
     [](SimulatedDevice &d) {
         // Both lines name the image and the first one wins. Its first three characters are " 12",
         // which trimmed gives boot image 12.
         storedImage(d, " 12   61  3   wifly-GSX-400.img\r\n 13   61  3   wifly-GSX-400.img");
     },
     nullptr, {10, 100}, {UpdateSucceeded}, plus(listed, {u"boot image 12"_s}), 2, {Result::Updated, ReasonCode::None, true, UpdatePath::BootImage}},
    {"boot_reply_with_zero_bytes_before_ok",
     [](SimulatedDevice &d) {
         storedImage(d, " 4 wifly-GSX-400.img");
         // The success text is found although zero bytes precede it; the ping answer is treated
         // differently, as zero_byte_hides_ping_answer shows.
         d.replies.insert(u"boot image 4"_s, raw("\0\0Set Boot Image 4, =OK\r\n"));
     },
     nullptr, {10, 100}, {UpdateSucceeded}, plus(listed, {u"boot image 4"_s}), 2, {Result::Updated, ReasonCode::None, true, UpdatePath::BootImage}},
    {"boot_image_refused",
     [](SimulatedDevice &d) {
         storedImage(d, " 4 wifly-GSX-400.img");
         // The command has been sent by the time the module refuses it, so the row expects changed
         // to be true and progress to stop at 10.
         d.bootImageOk = false;
     },
     nullptr, {10}, {UpdateFailed}, plus(listed, {u"boot image 4"_s}), 2, {Result::Failed, ReasonCode::UpdateFailed, true, UpdatePath::BootImage}},
    {"image_line_starts_with_name",
     [](SimulatedDevice &d) {
         // With no number in front, the first three characters are the start of the name itself,
         // so the module receives boot image wif.
         storedImage(d, "wifly-GSX-400.img 61 3");
         d.bootImageOk = false;
     },
     nullptr, {10}, {UpdateFailed}, plus(listed, {u"boot image wif"_s}), 2, {Result::Failed, ReasonCode::UpdateFailed, true, UpdatePath::BootImage}},
    {"image_name_in_capitals_downloads",
     [](SimulatedDevice &d) { storedImage(d, "12 WIFLY-GSX-400.IMG"); }, nullptr, {10, 10, 20, 30, 100},
     {UpdateSucceeded}, downloadedOnce, 2, {Result::Updated, ReasonCode::None, true, UpdatePath::Download}},
    {"download_first_attempt", nullptr, nullptr, {10, 10, 20, 30, 100}, {UpdateSucceeded}, downloadedOnce, 2, {Result::Updated, ReasonCode::None, true, UpdatePath::Download}},
    {"download_reply_with_zero_bytes_before_update_ok",
     [](SimulatedDevice &d) {
         // Zero bytes stand before both later lines, yet UPDATE OK still counts, so one attempt is
         // enough and no second ftp update follows.
         d.replies.insert(u"ftp update"_s, raw("ftp update\r\n\0FTP file=30\r\n\0UPDATE OK\r\n"));
     },
     nullptr, {10, 10, 20, 30, 100}, {UpdateSucceeded}, downloadedOnce, 2, {Result::Updated, ReasonCode::None, true, UpdatePath::Download}},
    {"three_attempts_without_update_ok", [](SimulatedDevice &d) { d.ftpUpdateOk = false; }, nullptr,
     {10, 10, 20, 30, 40, 50, 60, 70, 80, 90}, {UpdateFailed},
     plus(configured, {u"ftp update"_s, u"ftp update"_s, u"ftp update"_s}), 2, {Result::Failed, ReasonCode::UpdateFailed, true, UpdatePath::Download}},
    {"no_reply_to_first_attempt", [](SimulatedDevice &d) { d.silentAfter = u"ftp update"_s; }, nullptr,
     {10, 10, 20, 30}, {UpdateFailed}, downloadedOnce, 2, {Result::Failed, ReasonCode::UpdateFailed, true, UpdatePath::Download}},
    {"settings_command_refused",
     [](SimulatedDevice &d) { d.setReplies.insert(u"set ftp dir"_s, "ERR: Bad Args\r\n<4.00> "); }, nullptr,
     {10}, {UpdateFailed}, plus(listed, {u"set dns backup ftp.example.net"_s, u"set ftp port 21"_s,
                                        u"set ftp dir tamselfirm"_s}),
     2, {Result::Failed, ReasonCode::UpdateFailed, true, UpdatePath::Download}},
    {"line_break_in_setting_is_never_sent", nullptr,
     [](FirmwareSettings &s, FakeOwner &) { s.firmwareServerUser = u"download_user\r\nfactory RESET"_s; },
     {10}, {UpdateFailed}, plus(listed, {u"set dns backup ftp.example.net"_s, u"set ftp port 21"_s,
                                        u"set ftp dir tamselfirm"_s}),
     2, {Result::Failed, ReasonCode::UpdateFailed, true, UpdatePath::Download}},
    {"listing_never_comes", [](SimulatedDevice &d) { d.closeAfter = u"ls"_s; }, nullptr, {10}, {UpdateFailed},
     listed, 2, {Result::Failed, ReasonCode::UpdateFailed}},
    {"ad_hoc_refused_without_traffic", nullptr, [](FirmwareSettings &, FakeOwner &o) { o.updateMode = AccessMode::AdHoc; },
     {}, {NoInternet}, {}, 0, {Result::Refused, ReasonCode::AdHoc}},
    {"wrong_password",
     [](SimulatedDevice &d) { d.password = u"right-one"_s; },
     [](FirmwareSettings &, FakeOwner &o) { o.passwordAnswers = {u"wrong-one"_s}; }, {},
     {WrongPassword, ReadFailed}, {u"wrong-one"_s}, 2, {Result::Failed, ReasonCode::WrongPassword}},
    {"ping_not_answered_from_internet", [](SimulatedDevice &d) { d.internetReachable = false; }, nullptr, {},
     {NoInternet}, loggedIn, 2, {Result::Refused, ReasonCode::NoInternet}},
    {"ping_answer_capitalised",
     [](SimulatedDevice &d) { d.replies.insert(u"ping ping.example.net"_s, "Reply from 203.0.113.7\r\n"); },
     nullptr, {}, {NoInternet}, loggedIn, 2, {Result::Refused, ReasonCode::NoInternet}},
    {"zero_byte_hides_ping_answer",
     [](SimulatedDevice &d) {
         // The ping reply is read only up to the zero byte. What remains is "ping", without the
         // "reply from" that proves access, so the run is refused as NoInternet.
         d.replies.insert(u"ping ping.example.net"_s, raw("ping\r\n\0reply from 203.0.113.7\r\n"));
     },
     nullptr, {}, {NoInternet}, loggedIn, 2, {Result::Refused, ReasonCode::NoInternet}},
    {"ping_never_answered", [](SimulatedDevice &d) { d.silentAfter = u"ping ping.example.net"_s; }, nullptr, {},
     {ReadFailed}, loggedIn, 2, {Result::Failed, ReasonCode::NoAnswer}},
    {"no_reachability_host_touches_no_device", nullptr,
     [](FirmwareSettings &s, FakeOwner &) { s.reachabilityHost.clear(); }, {}, {ReadFailed}, {}, 0, {Result::Failed, ReasonCode::Settings}, true},
    {"unreadable_settings_touch_no_device", nullptr,
     [](FirmwareSettings &s, FakeOwner &) {
         // A setting that could not be read stops the run before it connects, even one that only a
         // download uses. An empty FTP host, in contrast, is noticed only after ls.
         s.unreadableKeys = QStringList{u"FirmwareServerUser"_s};
         s.readProblems = {SettingsProblem{u"tamsel-firmup.conf"_s, 1, TextId::SettingsValueNotUtf8,
                                           {u"FirmwareServerUser"_s}}};
     },
     {}, {ReadFailed}, {}, 0, {Result::Failed, ReasonCode::Settings}, true},
    {"no_ftp_host_sends_no_settings_command", nullptr,
     [](FirmwareSettings &s, FakeOwner &) { s.firmwareServerHost.clear(); }, {10}, {ReadFailed}, listed, 2, {Result::Failed, ReasonCode::Settings, false, UpdatePath::Download}, true},
    {"no_ftp_password_sends_no_settings_command", nullptr,
     [](FirmwareSettings &s, FakeOwner &) { s.firmwareServerPassword.clear(); }, {10}, {ReadFailed}, listed, 2, {Result::Failed, ReasonCode::Settings, false, UpdatePath::Download}, true},
    {"boot_image_needs_no_ftp_setting",
     [](SimulatedDevice &d) { storedImage(d, " 12   61  3   wifly-GSX-400.img"); },
     [](FirmwareSettings &s, FakeOwner &) {
         // Clearing either value ends a download with ReadFailed. Here the listing offers image
         // 12, so the FTP settings are never needed.
         s.firmwareServerHost.clear();
         s.firmwareServerPassword.clear();
     },
     {10, 100}, {UpdateSucceeded}, plus(listed, {u"boot image 12"_s}), 2, {Result::Updated, ReasonCode::None, true, UpdatePath::BootImage}},
    {"line_break_in_reachability_host", nullptr,
     [](FirmwareSettings &s, FakeOwner &) { s.reachabilityHost = u"ping.example.net\nls"_s; }, {},
     {ReadFailed}, {u"$$$"_s}, 2, {Result::Failed, ReasonCode::NoAnswer}},
    // A module named by its MAC address confirms it first, on the connection that acts.
    {"module_confirms_its_mac_address",
     [](SimulatedDevice &d) { storedImage(d, " 12   61  3   wifly-GSX-400.img"); },
     [](FirmwareSettings &, FakeOwner &o) { o.expectedMac = u"00-06-66-12-AB-CD"_s; }, {10, 100}, {UpdateSucceeded},
     {u"$$$"_s, u"get mac"_s, u"ping ping.example.net"_s, u"ls"_s, u"boot image 12"_s}, 2,
     {Result::Updated, ReasonCode::None, true, UpdatePath::BootImage}},
    {"another_module_gets_no_ping", nullptr,
     [](FirmwareSettings &, FakeOwner &o) { o.expectedMac = u"00:06:66:12:ab:ce"_s; }, {}, {},
     {u"$$$"_s, u"get mac"_s}, 2, {Result::NotFound, ReasonCode::NotFound}},
    {"unreadable_mac_reply_gets_no_ping",
     [](SimulatedDevice &d) { d.replies.insert(u"get mac"_s, "get mac\r\nMac Addr=unknown\r\n"); },
     [](FirmwareSettings &, FakeOwner &o) { o.expectedMac = u"00:06:66:12:ab:cd"_s; }, {}, {},
     {u"$$$"_s, u"get mac"_s}, 2, {Result::Failed, ReasonCode::NoMac}},
};

// GoogleTest accepts only unique names made of ASCII letters, digits and underscores from the name
// generator.
INSTANTIATE_TEST_SUITE_P(Paths, FirmwareUpdateTest, testing::ValuesIn(updateCases), caseName<UpdateCase>);

class InternetAccessCheckTest : public UpdateModule {};

// An empty result means that nothing speaks against the update. The channel must then stay open in
// command mode, because ls follows the ping without a new login.
TEST_F(InternetAccessCheckTest, PassLeavesCommandModeOpenForTheUpdate)
{
    startModule(SimulatedDevice{});

    // Fatal on purpose: after a refusal the commands below would have no usable channel.
    ASSERT_EQ(internetAccessRefusal(owner, channel, settings), std::nullopt);
    EXPECT_TRUE(channel.isOpen());
    EXPECT_TRUE(owner.messages.isEmpty());
    EXPECT_TRUE(owner.progress.isEmpty());

    // The same connection goes on taking commands.
    ASSERT_EQ(channel.sendCommand(u"get mac"_s), ChannelStatus::Success);
    ASSERT_EQ(channel.receiveReply(1), ChannelStatus::Success);
    EXPECT_TRUE(channel.replyText().contains("Mac Addr="));
    // The same count as in a complete run, so get mac did not open a further connection.
    EXPECT_EQ(simulator.connections(moduleIp), 2);
}

} // namespace
