// SPDX-License-Identifier: MIT
#pragma once

#include "channel/DeviceOperations.h"

#include <QString>
#include <QUrl>

#include <functional>

// Why "Failed to read the settings." is shown.
enum class ReadFailureCause {
    Settings, // the settings do not allow the update
    Device,   // the device refused the login or did not answer in time
};

// Opens a file in the desktop's editor (QDesktopServices::openUrl in the program).
using FileOpener = std::function<bool(const QUrl &file)>;

// The detailed text of that message: what to fix in the settings, or that they
// were read and the device refused; the warnings; the settings files by path.
QString readFailureDetails(ReadFailureCause cause, const SettingsReport &report);

// "Failed to read the settings." in the program's message box, with those
// details and a button that opens the user's own settings file, first
// creating it from the template when it does not exist yet. GUI thread only;
// returns when the box is closed.
void showReadFailure(ReadFailureCause cause, const SettingsReport &report, const FileOpener &openFile);

// Writes report.notice() whole on standard error, if there is anything to say.
void printSettingsNotice(const SettingsReport &report);
