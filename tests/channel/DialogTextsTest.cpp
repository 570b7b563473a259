// SPDX-License-Identifier: MIT
// The numbered texts the dialog shows for each way an operation can end.
#include "channel/DialogTexts.h"
#include "channel/TextId.h"
#include "support/FakeOwner.h"

#include <gtest/gtest.h>

namespace {

// The defaults leave out the reason and the step for endings that need neither, which keeps the
// rows below short.
OperationOutcome outcome(Operation operation, Result result, ReasonCode reason = ReasonCode::None, Step step = Step::None)
{
    return OperationOutcome::of(operation, result, reason, step);
}

TEST(DialogTextsTest, EachEndingHasItsTexts)
{
    using enum Operation;
    // The same reason can give different texts by step and operation. For an update, NoAnswer at
    // Login gives SendFailed and then ReadFailed, but at CommandMode ReadFailed alone. A LED check
    // that gets no answer at Login gives only SendFailed, and one that cannot connect gives
    // nothing.
    const struct {
        const char *name;
        OperationOutcome ended;
        // The order counts, since the lists are compared element by element. An empty list means
        // that the dialog stays silent, as for a dry run or an interrupted update.
        QList<int> texts;
    } cases[] = {
        {"updated", outcome(Update, Result::Updated), {TextId::UpdateSucceeded}},
        {"update failed", outcome(Update, Result::Failed, ReasonCode::UpdateFailed, Step::Install), {TextId::UpdateFailed}},
        {"ad-hoc", outcome(Update, Result::Refused, ReasonCode::AdHoc), {TextId::NoInternetAccess}},
        {"no internet", outcome(Update, Result::Refused, ReasonCode::NoInternet, Step::InternetCheck),
         {TextId::NoInternetAccess}},
        {"settings", outcome(Update, Result::Failed, ReasonCode::Settings), {TextId::ReadFailed}},
        {"ping unanswered", outcome(Update, Result::Failed, ReasonCode::NoAnswer, Step::InternetCheck), {TextId::ReadFailed}},
        {"no connection", outcome(Update, Result::Failed, ReasonCode::NoAnswer, Step::Connect), {TextId::ReadFailed}},
        {"command mode not asked for", outcome(Update, Result::Failed, ReasonCode::NoAnswer, Step::Login),
         {TextId::SendFailed, TextId::ReadFailed}},
        {"command mode not answered", outcome(Update, Result::Failed, ReasonCode::NoAnswer, Step::CommandMode),
         {TextId::ReadFailed}},
        {"wrong password", outcome(Update, Result::Failed, ReasonCode::WrongPassword, Step::Login),
         {TextId::WrongPassword, TextId::ReadFailed}},
        {"password required", outcome(Update, Result::Failed, ReasonCode::PasswordRequired, Step::Login), {TextId::ReadFailed}},
        {"another module", outcome(Update, Result::NotFound, ReasonCode::NotFound, Step::Identity), {}},
        {"up to date", outcome(Update, Result::UpToDate), {TextId::AlreadyLatest}},
        {"older", outcome(Update, Result::NotApplicable), {TextId::AlreadyLatest}},
        {"dry run", outcome(Update, Result::WouldUpdate, ReasonCode::None, Step::Install), {}},
        {"stopped", outcome(Update, Result::NotDone, ReasonCode::Interrupted, Step::Settings), {}},
        {"LED blinked", outcome(LedCheck, Result::Ok, ReasonCode::None, Step::Blink), {}},
        {"LED wrong password", outcome(LedCheck, Result::Failed, ReasonCode::WrongPassword, Step::Login),
         {TextId::WrongPassword}},
        {"LED command mode not asked for", outcome(LedCheck, Result::Failed, ReasonCode::NoAnswer, Step::Login),
         {TextId::SendFailed}},
        {"LED no connection", outcome(LedCheck, Result::Failed, ReasonCode::NoAnswer, Step::Connect), {}},
        {"query command mode not asked for", outcome(Query, Result::Failed, ReasonCode::NoAnswer, Step::Login),
         {TextId::SendFailed}},
        {"query asked for a password", outcome(Query, Result::Ok, ReasonCode::None, Step::Login), {}},
    };
    // The checks are EXPECTs with the row's name attached, so one wrong row does not hide the ones
    // after it.
    for (const auto &row : cases) {
        // Checks the choice of texts by itself, before anything is shown.
        EXPECT_EQ(DialogTexts::of(row.ended), row.texts) << row.name;

        // Shown in that order; the settings' own 145 comes with its details.
        FakeOwner owner;
        // The owner is new for each row, so messages and counts do not add up from one row to the
        // next.
        DialogTexts::show(owner, row.ended);
        // Showing must give exactly the chosen texts, none twice and none left out.
        EXPECT_EQ(owner.messages, row.texts) << row.name;
        // Only the Settings reason reports a settings problem, and exactly once. Other endings
        // with the same ReadFailed text, such as an unanswered ping, must leave the count at 0.
        EXPECT_EQ(owner.settingsProblems, row.ended.reason == ReasonCode::Settings ? 1 : 0) << row.name;
    }
}

} // namespace
