// SPDX-License-Identifier: MIT
// Every result and reason code of the JSON report, each brought about once by
// a simulated module or a fault, with the numbered texts, the change flag and
// the path that go with it.
#include "CliFixture.h"

#include "channel/TextId.h"
#include "channel/TextTable.h"
#include "cli/ExitStatus.h"
#include "support/GTestNames.h"

namespace {
// A module that lists this image ends on the boot-image path, as update_updated and update_failed
// expect; healthy ones that get far enough to have a path expect download.
const QByteArray storedImage = "ls\r\n 12  101  3   wifly-GSX-400.img\r\n<4.00> ";

// Rows fill this with designated initializers, which must follow the order of declaration, so
// moving a field here means reordering the rows that name it. A field left out keeps the default
// given here.
struct ResultCase {
    std::string name{};
    QStringList command{};
    // Called without a check for empty, so a row with nothing to change still needs healthy; an
    // empty std::function would throw.
    std::function<void(SimulatedDevice &)> module{};
    QString result{};
    QString reason{};                 // empty: null
    // Compared as a whole list, so order and repeats count: a wrong password reports WrongPassword
    // first, then ReadFailed.
    QList<int> messages{};
    // Independent of success: update_failed expects true as well, since the module was changed
    // before the update went wrong.
    bool changed = false;
    QString path{};                   // empty: null
    // Not every result but "updated" is a failure: the up-to-date and not-applicable rows keep
    // AllWell.
    int exitStatus = ExitStatus::AllWell;
    // What the run is given or meets besides the module.
    QString target{};                 // empty: the module's address
    // Tells no-answer from not-found: both query rows refuse connections, but the module that also
    // stays unannounced is the one reported as not-found.
    bool announces = true;
    // Unset and wrong are different cases: against the same locked module, no value gives
    // password-required and "wrong-one" gives wrong-password.
    std::optional<QString> password{};  // the run's device password
    bool ftpPasswordEmpty = false;
    QString stopWhen{};               // a stop is requested once standard error shows this
    // Wins over stopWhen when it is not 0. The text is loaded by its number, so the row does not
    // repeat its wording.
    int stopWhenText = 0;             // or this numbered text
};

const auto healthy = [](SimulatedDevice &) {};

// A row's position sets its module's host number, so inserting a row shifts those after it. Names
// must be unique, because the test finds its position by name.
const ResultCase cases[] = {
    {.name = "query_ok", .command = {u"query"_s}, .module = healthy, .result = u"ok"_s},
    {.name = "query_no_answer", .command = {u"query"_s},
     .module = [](SimulatedDevice &d) { d.refuseConnections = true; },
     .result = u"failed"_s, .reason = u"no-answer"_s, .exitStatus = ExitStatus::SomeFailed},
    {.name = "query_not_found", .command = {u"query"_s},
     .module = [](SimulatedDevice &d) { d.refuseConnections = true; },
     .result = u"not-found"_s, .reason = u"not-found"_s, .exitStatus = ExitStatus::SomeFailed, .announces = false},
    {.name = "update_no_mac", .command = {u"update"_s},
     .module = [](SimulatedDevice &d) { d.replies.insert(u"get mac"_s, "get mac\r\n"); },
     .result = u"failed"_s, .reason = u"no-mac"_s, .exitStatus = ExitStatus::SomeFailed},
    {.name = "update_updated", .command = {u"update"_s},
     .module = [](SimulatedDevice &d) { d.listing = storedImage; },
     .result = u"updated"_s, .messages = {TextId::UpdateSucceeded}, .changed = true, .path = u"boot-image"_s},
    {.name = "dry_run_would_update", .command = {u"update"_s, u"--dry-run"_s}, .module = healthy,
     .result = u"would-update"_s, .path = u"download"_s},
    {.name = "update_up_to_date", .command = {u"update"_s},
     .module = [](SimulatedDevice &d) { d.version = u"4.41.0"_s; },
     .result = u"up-to-date"_s, .messages = {TextId::AlreadyLatest}},
    {.name = "update_older", .command = {u"update"_s},
     .module = [](SimulatedDevice &d) { d.version = u"2.30.1"_s; },
     .result = u"not-applicable"_s, .messages = {TextId::AlreadyLatest}},
    {.name = "update_version_unknown", .command = {u"update"_s},
     .module = [](SimulatedDevice &d) { d.version.clear(); },
     .result = u"not-applicable"_s, .reason = u"version-unknown"_s, .messages = {TextId::AlreadyLatest}},
    {.name = "update_ad_hoc", .command = {u"update"_s}, .module = [](SimulatedDevice &d) { d.ioValue = 0x0A00; },
     .result = u"refused"_s, .reason = u"ad-hoc"_s, .messages = {TextId::NoInternetAccess},
     .exitStatus = ExitStatus::SomeFailed},
    {.name = "update_no_internet", .command = {u"update"_s},
     .module = [](SimulatedDevice &d) { d.internetReachable = false; },
     .result = u"refused"_s, .reason = u"no-internet"_s, .messages = {TextId::NoInternetAccess},
     .exitStatus = ExitStatus::SomeFailed},
    {.name = "update_no_ping_answer", .command = {u"update"_s},
     .module = [](SimulatedDevice &d) { d.silentAfter = u"ping ping.example.invalid"_s; },
     .result = u"failed"_s, .reason = u"no-answer"_s, .messages = {TextId::ReadFailed},
     .exitStatus = ExitStatus::SomeFailed},
    {.name = "update_wrong_password", .command = {u"update"_s},
     .module = [](SimulatedDevice &d) { d.password = u"right-one"_s; },
     .result = u"failed"_s, .reason = u"wrong-password"_s, .messages = {TextId::WrongPassword, TextId::ReadFailed},
     .exitStatus = ExitStatus::SomeFailed, .password = u"wrong-one"_s},
    {.name = "update_password_required", .command = {u"update"_s},
     .module = [](SimulatedDevice &d) { d.password = u"right-one"_s; },
     .result = u"failed"_s, .reason = u"password-required"_s, .messages = {TextId::ReadFailed},
     .exitStatus = ExitStatus::SomeFailed},
    {.name = "update_settings", .command = {u"update"_s}, .module = healthy,
     .result = u"failed"_s, .reason = u"settings"_s, .messages = {TextId::ReadFailed}, .path = u"download"_s,
     .exitStatus = ExitStatus::SomeFailed, .ftpPasswordEmpty = true},
    {.name = "update_failed", .command = {u"update"_s},
     .module = [](SimulatedDevice &d) { d.listing = storedImage; d.bootImageOk = false; },
     .result = u"failed"_s, .reason = u"update-failed"_s, .messages = {TextId::UpdateFailed}, .changed = true,
     .path = u"boot-image"_s, .exitStatus = ExitStatus::SomeFailed},
    {.name = "update_interrupted", .command = {u"update"_s}, .module = healthy,
     .result = u"not-done"_s, .reason = u"interrupted"_s, .path = u"download"_s,
     .exitStatus = ExitStatus::Interrupted, .stopWhen = u"stored images listed"_s},
    {.name = "update_deadline", .command = {u"update"_s, u"--timeout"_s, u"0.001"_s}, .module = healthy,
     .result = u"not-done"_s, .reason = u"deadline"_s, .exitStatus = ExitStatus::SomeFailed},
    {.name = "update_mac_not_found", .command = {u"update"_s}, .module = healthy,
     .result = u"not-found"_s, .reason = u"not-found"_s, .exitStatus = ExitStatus::SomeFailed,
     .target = u"00:06:66:99:99:99"_s},
    {.name = "led_ok", .command = {u"led"_s}, .module = healthy, .result = u"ok"_s},
    {.name = "led_mac_not_found", .command = {u"led"_s}, .module = healthy,
     .result = u"not-found"_s, .reason = u"not-found"_s, .exitStatus = ExitStatus::SomeFailed,
     .target = u"00:06:66:99:99:98"_s},
    {.name = "led_interrupted", .command = {u"led"_s}, .module = healthy,
     .result = u"not-done"_s, .reason = u"interrupted"_s, .exitStatus = ExitStatus::Interrupted,
     .stopWhenText = TextId::LedMessage},
};

class CliResultCodesTest : public CliFixture, public testing::WithParamInterface<ResultCase> {};

TEST_P(CliResultCodesTest, EndsAsTheCaseSays)
{
    const ResultCase &row = GetParam();
    // ValuesIn copies the rows, so the parameter is not an element of cases and its index cannot
    // come from its address; the name is looked up instead. update_updated, at index 4, gets host
    // 144.
    const int host = 140 + static_cast<int>(std::find_if(std::begin(cases), std::end(cases),
                                                         [&](const ResultCase &c) { return c.name == row.name; })
                                            - std::begin(cases));
    SimulatedDevice device = cliModule(host);
    // Has to come before the start, which is handed a copy of the device: a later change would not
    // reach the simulated module.
    row.module(device);
    // An interval of 0 stands for a module that does not announce itself.
    start({device}, row.announces ? 100 : 0);
    environmentPassword = row.password;
    if (row.ftpPasswordEmpty)
        settings.firmwareServerPassword.clear();
    const QString stopText = row.stopWhenText != 0 ? loadText(row.stopWhenText) : row.stopWhen;
    // The stop is requested from within the run, as it writes to standard error, so it lands at a
    // known step and not after a guessed delay.
    console.errHook = [&](const QString &text) {
        // Every string contains the empty one, so without the first test each row that names no
        // stop text would be interrupted at its first output.
        if (!stopText.isEmpty() && text.contains(stopText))
            stop = true;
    };

    // The two MAC address rows name a module that is not there, while the simulated one still
    // announces itself.
    const QString target = row.target.isEmpty() ? device.ip : row.target;
    // An expectation and not an assertion, so a wrong exit status still lets the report checks
    // below show what happened.
    EXPECT_EQ(run(row.command + QStringList{target, u"--listen"_s, u"2"_s, u"--json"_s}), row.exitStatus)
        << console.stdOut().toStdString();
    const QJsonObject reported = jsonDevice();
    EXPECT_EQ(reported.value(u"result"_s).toString().toStdString(), row.result.toStdString())
        << console.stdOut().toStdString();
    EXPECT_EQ(reported.value(u"reasonCode"_s).toString().toStdString(), row.reason.toStdString());
    // toString() gives an empty string for null, for "" and for a missing key alike. Only isNull()
    // shows that the key is present and null when no reason applies.
    EXPECT_EQ(reported.value(u"reasonCode"_s).isNull(), row.reason.isEmpty());
    EXPECT_EQ(messageIds(reported), row.messages);
    EXPECT_EQ(reported.value(u"changed"_s).toBool(), row.changed);
    EXPECT_EQ(reported.value(u"path"_s).toString().toStdString(), row.path.toStdString());
    // As with the reason, an empty path in the row demands an explicit null.
    EXPECT_EQ(reported.value(u"path"_s).isNull(), row.path.isEmpty());
    // The counts are keyed by the result code itself; a missing key reads as 0 and fails.
    EXPECT_EQ(jsonOutput().value(u"counts"_s).toObject().value(row.result).toInt(), 1);
}

INSTANTIATE_TEST_SUITE_P(Codes, CliResultCodesTest, testing::ValuesIn(cases), caseName<ResultCase>);
} // namespace
