// SPDX-License-Identifier: MIT
#include "cli/OutcomeTexts.h"

#include "channel/DialogTexts.h"
#include "channel/TextId.h"
#include "channel/TextTable.h"

#include <algorithm>

namespace OutcomeTexts {

namespace {
int numberOf(Result result)
{
    switch (result) {
    case Result::Ok:
        return TextId::ResultOk;
    case Result::Updated:
        return TextId::ResultUpdated;
    case Result::WouldUpdate:
        return TextId::ResultWouldUpdate;
    case Result::UpToDate:
        return TextId::ResultUpToDate;
    case Result::NotApplicable:
        return TextId::ResultNotApplicable;
    case Result::RestartPending:
        return TextId::ResultRestartPending;
    case Result::Refused:
        return TextId::ResultRefused;
    case Result::Failed:
        return TextId::ResultFailed;
    case Result::NotDone:
        return TextId::ResultNotDone;
    case Result::NotFound:
        return TextId::ResultNotFound;
    }
    return 0;
}

int numberOf(Reason reason)
{
    switch (reason) {
    case Reason::None:
        return 0;
    case Reason::VersionUnknown:
        return TextId::ReasonVersionUnknown;
    case Reason::NotFound:
        return TextId::ReasonNotFound;
    case Reason::NoAnswer:
        return TextId::ReasonNoAnswer;
    case Reason::NoMac:
        return TextId::ReasonNoMac;
    case Reason::AdHoc:
        return TextId::ReasonAdHoc;
    case Reason::NoInternet:
        return TextId::ReasonNoInternet;
    case Reason::Settings:
        return TextId::ReasonSettings;
    case Reason::PasswordRequired:
        return TextId::ReasonPasswordRequired;
    case Reason::WrongPassword:
        return TextId::ReasonWrongPassword;
    case Reason::UpdateFailed:
        return TextId::ReasonUpdateFailed;
    case Reason::Interrupted:
        return TextId::ReasonInterrupted;
    case Reason::Deadline:
        return TextId::ReasonDeadline;
    case Reason::ListenFailed:
        return TextId::ReasonListenFailed;
    case Reason::RolloutHalted:
        return TextId::ReasonRolloutHalted;
    }
    return 0;
}

int numberOf(Verification verification)
{
    switch (verification) {
    case Verification::NotChecked:
        return TextId::VerificationNotChecked;
    case Verification::Confirmed:
        return TextId::VerificationConfirmed;
    case Verification::RestartPending:
        return TextId::VerificationRestartPending;
    case Verification::NotTaken:
        return TextId::VerificationNotTaken;
    case Verification::Silent:
        return TextId::VerificationSilent;
    }
    return 0;
}
} // namespace

QString of(Result result)
{
    return loadText(numberOf(result));
}

QString of(Reason reason)
{
    return loadText(numberOf(reason));
}

QString of(Verification verification)
{
    return loadText(numberOf(verification));
}

QString of(AccessMode mode)
{
    return accessModeText(mode);
}

QString of(UpdatePath path)
{
    return loadText(path == UpdatePath::BootImage ? TextId::PathBootImage : TextId::PathDownload);
}

QList<int> numbered(const OperationOutcome &outcome)
{
    QList<int> numbers = DialogTexts::of(outcome);
    if (outcome.result == Result::NotApplicable) {
        const int instead = outcome.reason == Reason::VersionUnknown ? TextId::FirmwareVersionUnknown
                                                                       : TextId::FirmwareOlder;
        std::replace(numbers.begin(), numbers.end(), static_cast<int>(TextId::AlreadyLatest), instead);
    }
    return numbers;
}

} // namespace OutcomeTexts
