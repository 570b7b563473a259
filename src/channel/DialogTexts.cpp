// SPDX-License-Identifier: MIT
#include "channel/DialogTexts.h"

#include "channel/OperationOwner.h"
#include "channel/TextId.h"

namespace DialogTexts {

namespace {
// What the login says when it fails: a rejected password, or command mode
// that could not even be asked for.
QList<int> loginTexts(const OperationOutcome &outcome)
{
    if (outcome.reason == ReasonCode::WrongPassword)
        return {TextId::WrongPassword};
    // NoAnswer can also come from a later step; only one whose last step was the login gets this
    // text.
    if (outcome.reason == ReasonCode::NoAnswer && outcome.lastStep == Step::Login)
        return {TextId::SendFailed};
    return {};
}

// The result decides first, and only Failed goes on to the reason. Results without a text of their
// own give an empty list, so the dialog stays silent.
QList<int> updateTexts(const OperationOutcome &outcome)
{
    switch (outcome.result) {
    case Result::Updated:
        return {TextId::UpdateSucceeded};
    case Result::UpToDate:
    case Result::NotApplicable:
        return {TextId::AlreadyLatest};
    case Result::Refused:
        return {TextId::NoInternetAccess};
    case Result::Failed:
        break;
    case Result::Ok:
    case Result::WouldUpdate:
    case Result::RestartPending:
    case Result::Held:
    case Result::NotDone:
    case Result::NotFound:
        return {};
    }
    switch (outcome.reason) {
    case ReasonCode::Settings:
        return {TextId::ReadFailed};
    case ReasonCode::UpdateFailed:
        return {TextId::UpdateFailed};
    case ReasonCode::WrongPassword:
    case ReasonCode::NoAnswer:
    // The login's own text comes first, if it has one: WrongPassword gives two messages,
    // WrongPassword and then ReadFailed, while PasswordRequired gives ReadFailed alone.
    case ReasonCode::PasswordRequired:
        // Whatever kept the internet access check from its answer.
        return loginTexts(outcome) << TextId::ReadFailed;
    default:
        return {};
    }
}
} // namespace

// Operations other than an update have no text for success; when they fail, only the login's texts
// can appear.
QList<int> of(const OperationOutcome &outcome)
{
    if (outcome.operation == Operation::Update)
        return updateTexts(outcome);
    return outcome.result == Result::Failed ? loginTexts(outcome) : QList<int>();
}

void show(OperationOwner &owner, const OperationOutcome &outcome)
{
    for (const int number : of(outcome)) {
        // ReadFailed also follows a failed login, where the settings are not to blame, so the
        // reason has to be checked as well as the number.
        if (number == TextId::ReadFailed && outcome.reason == ReasonCode::Settings)
            owner.showSettingsProblem();
        else
            owner.showMessage(number);
    }
}

} // namespace DialogTexts
