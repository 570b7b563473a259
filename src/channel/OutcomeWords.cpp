// SPDX-License-Identifier: MIT
#include "channel/OutcomeWords.h"

namespace OutcomeWords {

// Maps the values of the outcome enumerations to fixed lower-case words joined by hyphens. The
// overloads of of() are chosen by argument type, and kindOf() builds on one of them. A word is
// unique only within its own enumeration: "not-found" is both a Result and a ReasonCode, and
// "restart-pending" both a Result and a Verification. Whoever stores or prints a word must
// therefore keep track of which kind it is.
QString of(Result result)
{
    switch (result) {
    case Result::Ok:
        return QStringLiteral("ok");
    case Result::Updated:
        return QStringLiteral("updated");
    case Result::WouldUpdate:
        return QStringLiteral("would-update");
    case Result::UpToDate:
        return QStringLiteral("up-to-date");
    case Result::NotApplicable:
        return QStringLiteral("not-applicable");
    case Result::RestartPending:
        return QStringLiteral("restart-pending");
    case Result::Held:
        return QStringLiteral("held");
    case Result::Refused:
        return QStringLiteral("refused");
    case Result::Failed:
        return QStringLiteral("failed");
    case Result::NotDone:
        return QStringLiteral("not-done");
    case Result::NotFound:
        return QStringLiteral("not-found");
    }
    // An empty string stands for a value outside the enumeration. The switch has no default label,
    // so that compilers can point out an enumerator without a word.
    return {};
}

QString of(ReasonCode reason)
{
    switch (reason) {
    case ReasonCode::None:
        // No reason gives an empty string, the same as an unknown value, so a caller can leave the
        // field blank without a test of its own.
        return {};
    case ReasonCode::VersionUnknown:
        return QStringLiteral("version-unknown");
    case ReasonCode::NotFound:
        return QStringLiteral("not-found");
    case ReasonCode::NoAnswer:
        return QStringLiteral("no-answer");
    case ReasonCode::NoMac:
        return QStringLiteral("no-mac");
    case ReasonCode::AdHoc:
        return QStringLiteral("ad-hoc");
    case ReasonCode::NoInternet:
        return QStringLiteral("no-internet");
    case ReasonCode::Settings:
        return QStringLiteral("settings");
    case ReasonCode::PasswordRequired:
        return QStringLiteral("password-required");
    case ReasonCode::WrongPassword:
        return QStringLiteral("wrong-password");
    case ReasonCode::UpdateFailed:
        return QStringLiteral("update-failed");
    case ReasonCode::Interrupted:
        return QStringLiteral("interrupted");
    case ReasonCode::Deadline:
        return QStringLiteral("deadline");
    case ReasonCode::ListenFailed:
        return QStringLiteral("listen-failed");
    case ReasonCode::RolloutHalted:
        return QStringLiteral("rollout-halted");
    case ReasonCode::NotTakenBefore:
        return QStringLiteral("not-taken-before");
    case ReasonCode::NotRecorded:
        return QStringLiteral("not-recorded");
    }
    return {};
}

// Takes a path that is known; for an outcome whose optional path is empty, the caller has to
// decide what to write.
QString of(UpdatePath path)
{
    // Whatever is not BootImage reads as "download", so a third path would need a change here that
    // no switch warning calls for.
    return path == UpdatePath::BootImage ? QStringLiteral("boot-image") : QStringLiteral("download");
}

QString of(AccessMode mode)
{
    switch (mode) {
    case AccessMode::Unknown:
        // An unknown mode is left empty, as is ReasonCode::None, instead of getting a word.
        return {};
    case AccessMode::AdHoc:
        return QStringLiteral("ad-hoc");
    case AccessMode::AccessPoint:
        return QStringLiteral("access-point");
    case AccessMode::Infrastructure:
        return QStringLiteral("infrastructure");
    case AccessMode::PasswordLocked:
        return QStringLiteral("password-locked");
    }
    return {};
}

QString of(Operation operation)
{
    switch (operation) {
    case Operation::Query:
        return QStringLiteral("query");
    case Operation::LedCheck:
        return QStringLiteral("led");
    case Operation::Update:
        return QStringLiteral("update");
    }
    return {};
}

// Only an update has a dry-run word of its own: Update with dryRun gives "dry-run", while LedCheck
// with dryRun still gives "led".
QString kindOf(Operation operation, bool dryRun)
{
    return operation == Operation::Update && dryRun ? QStringLiteral("dry-run") : of(operation);
}

QString of(Step step)
{
    switch (step) {
    case Step::None:
        // Unlike ReasonCode::None, this None has a word: it says that nothing was sent, which is
        // worth telling.
        return QStringLiteral("none");
    case Step::Connect:
        return QStringLiteral("connect");
    case Step::Login:
        return QStringLiteral("login");
    case Step::CommandMode:
        return QStringLiteral("command-mode");
    case Step::Identity:
        return QStringLiteral("identity");
    case Step::InternetCheck:
        return QStringLiteral("internet-check");
    case Step::Listing:
        return QStringLiteral("listing");
    case Step::Settings:
        return QStringLiteral("settings");
    case Step::Install:
        return QStringLiteral("install");
    case Step::Blink:
        return QStringLiteral("blink");
    case Step::Done:
        return QStringLiteral("done");
    }
    return {};
}

QString of(Verification verification)
{
    switch (verification) {
    case Verification::NotChecked:
        // Not having checked is spelled out too, so that it cannot be mistaken for an empty field.
        return QStringLiteral("not-checked");
    case Verification::Confirmed:
        return QStringLiteral("confirmed");
    case Verification::RestartPending:
        return QStringLiteral("restart-pending");
    case Verification::NotTaken:
        return QStringLiteral("not-taken");
    case Verification::Silent:
        return QStringLiteral("silent");
    }
    return {};
}

QString of(VerifiedBy verifiedBy)
{
    // As with the update path, the second word covers everything but the first enumerator.
    return verifiedBy == VerifiedBy::Watch ? QStringLiteral("watch") : QStringLiteral("sighting");
}

} // namespace OutcomeWords
