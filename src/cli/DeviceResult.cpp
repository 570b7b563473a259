// SPDX-License-Identifier: MIT
#include "cli/DeviceResult.h"

// Turns a device's outcome and its cause into the fixed texts a script reads, and sorts the
// outcomes into good and bad ends. The functions keep no state and look at nothing but their
// argument. "not-found" is the text of both an outcome and a cause, so a text alone does not tell
// which of the two enums it came from.
QString resultCode(DeviceResult result)
{
    switch (result) {
    case DeviceResult::Ok:
        return QStringLiteral("ok");
    case DeviceResult::Updated:
        return QStringLiteral("updated");
    case DeviceResult::WouldUpdate:
        return QStringLiteral("would-update");
    case DeviceResult::UpToDate:
        return QStringLiteral("up-to-date");
    case DeviceResult::NotApplicable:
        return QStringLiteral("not-applicable");
    case DeviceResult::Refused:
        return QStringLiteral("refused");
    case DeviceResult::Failed:
        return QStringLiteral("failed");
    case DeviceResult::NotDone:
        return QStringLiteral("not-done");
    case DeviceResult::NotFound:
        return QStringLiteral("not-found");
    }
    // The switch has no default, so a compiler's switch warning can point at an enumerator added
    // without a text. A value outside the enum ends here, with an empty string.
    return {};
}

QString reasonCode(Reason reason)
{
    switch (reason) {
    case Reason::None:
        return {};
    case Reason::VersionUnknown:
        return QStringLiteral("version-unknown");
    case Reason::NotFound:
        return QStringLiteral("not-found");
    case Reason::NoAnswer:
        return QStringLiteral("no-answer");
    case Reason::NoMac:
        return QStringLiteral("no-mac");
    case Reason::AdHoc:
        return QStringLiteral("ad-hoc");
    case Reason::NoInternet:
        return QStringLiteral("no-internet");
    case Reason::Settings:
        return QStringLiteral("settings");
    case Reason::PasswordRequired:
        return QStringLiteral("password-required");
    case Reason::WrongPassword:
        return QStringLiteral("wrong-password");
    case Reason::UpdateFailed:
        return QStringLiteral("update-failed");
    case Reason::Interrupted:
        return QStringLiteral("interrupted");
    case Reason::Deadline:
        return QStringLiteral("deadline");
    case Reason::ListenFailed:
        return QStringLiteral("listen-failed");
    }
    return {};
}

// Refused, Failed, NotDone and NotFound fall to the default, and so does a result added later: it
// counts as a bad end until it is listed here.
bool endedWell(DeviceResult result)
{
    switch (result) {
    case DeviceResult::Ok:
    case DeviceResult::Updated:
    case DeviceResult::WouldUpdate:
    case DeviceResult::UpToDate:
    case DeviceResult::NotApplicable:
        return true;
    default:
        return false;
    }
}
