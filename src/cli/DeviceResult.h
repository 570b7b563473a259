// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// How a device ended, and why, in the words a script reads: the codes of the
// JSON output and the summary. The one list of them in the program.
enum class DeviceResult {
    Ok,            // scan, query, led: answered, or the LED blinked
    Updated,
    WouldUpdate,   // dry run: an update would go ahead
    UpToDate,      // a newer version than the updatable one
    NotApplicable, // an older or unreadable version: this program cannot update it
    Refused,
    Failed,
    NotDone,
    NotFound,
};

enum class Reason {
    None,
    VersionUnknown,
    NotFound,
    NoAnswer,
    NoMac,
    AdHoc,
    NoInternet,
    Settings,
    PasswordRequired,
    WrongPassword,
    UpdateFailed,
    Interrupted,
    Deadline,
    ListenFailed,
};

inline constexpr DeviceResult allDeviceResults[] = {
    DeviceResult::Ok,      DeviceResult::Updated, DeviceResult::WouldUpdate, DeviceResult::UpToDate,
    DeviceResult::NotApplicable, DeviceResult::Refused, DeviceResult::Failed, DeviceResult::NotDone,
    DeviceResult::NotFound,
};

QString resultCode(DeviceResult result);
// Empty for Reason::None.
QString reasonCode(Reason reason);

// The results with which a device ended well: nothing left to do for it.
bool endedWell(DeviceResult result);
