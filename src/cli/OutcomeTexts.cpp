// SPDX-License-Identifier: MIT
#include "cli/OutcomeTexts.h"

#include "channel/DialogTexts.h"
#include "channel/TextId.h"
#include "channel/TextTable.h"

#include <algorithm>

namespace OutcomeTexts {

namespace {
// Turns each kind of outcome value into text in two steps: a private numberOf picks the text's
// number, and the public of with the same parameter type loads that number from the text table.
// The switches have no default, so a compiler that warns about unhandled enumerators points at one
// that still lacks its text. numbered works on numbers alone and leaves the loading to its caller.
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
    case Result::Held:
        return TextId::ResultHeld;
    case Result::Refused:
        return TextId::ResultRefused;
    case Result::Failed:
        return TextId::ResultFailed;
    case Result::NotDone:
        return TextId::ResultNotDone;
    case Result::NotFound:
        return TextId::ResultNotFound;
    }
    // Reached by a value that no case names, such as an enumerator added without a text; it then
    // gets number 0, as ReasonCode::None does.
    return 0;
}

int numberOf(ReasonCode reason)
{
    switch (reason) {
    case ReasonCode::None:
        // No reason means no text: of(ReasonCode) gives an empty string for it, which resultText
        // in ScanReport.cpp relies on to leave out the brackets.
        return 0;
    case ReasonCode::VersionUnknown:
        return TextId::ReasonVersionUnknown;
    case ReasonCode::NotFound:
        return TextId::ReasonNotFound;
    case ReasonCode::NoAnswer:
        return TextId::ReasonNoAnswer;
    case ReasonCode::NoMac:
        return TextId::ReasonNoMac;
    case ReasonCode::AdHoc:
        return TextId::ReasonAdHoc;
    case ReasonCode::NoInternet:
        return TextId::ReasonNoInternet;
    case ReasonCode::Settings:
        return TextId::ReasonSettings;
    case ReasonCode::PasswordRequired:
        return TextId::ReasonPasswordRequired;
    case ReasonCode::WrongPassword:
        return TextId::ReasonWrongPassword;
    case ReasonCode::UpdateFailed:
        return TextId::ReasonUpdateFailed;
    case ReasonCode::Interrupted:
        return TextId::ReasonInterrupted;
    case ReasonCode::Deadline:
        return TextId::ReasonDeadline;
    case ReasonCode::ListenFailed:
        return TextId::ReasonListenFailed;
    case ReasonCode::RolloutHalted:
        return TextId::ReasonRolloutHalted;
    case ReasonCode::NotTakenBefore:
        return TextId::ReasonNotTakenBefore;
    case ReasonCode::NotRecorded:
        return TextId::ReasonNotRecorded;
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

QString of(ReasonCode reason)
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
    // Every path other than BootImage reads as the download, so a further enumerator would get
    // that text without a compiler warning.
    return loadText(path == UpdatePath::BootImage ? TextId::PathBootImage : TextId::PathDownload);
}

// Starts from the dialog's numbers and swaps one value in place, so their count and order stay as
// the dialog has them.
QList<int> numbered(const OperationOutcome &outcome)
{
    QList<int> numbers = DialogTexts::of(outcome);
    if (outcome.result == Result::NotApplicable) {
        // With NotApplicable and VersionUnknown, a list holding 136 gets FirmwareVersionUnknown in
        // its place; with another reason it gets FirmwareOlder. A list without that number stays
        // as it is.
        const int instead = outcome.reason == ReasonCode::VersionUnknown ? TextId::FirmwareVersionUnknown
                                                                       : TextId::FirmwareOlder;
        // std::replace takes the old and the new value as one type, hence the cast to int to match
        // instead.
        std::replace(numbers.begin(), numbers.end(), static_cast<int>(TextId::AlreadyLatest), instead);
    }
    return numbers;
}

} // namespace OutcomeTexts
