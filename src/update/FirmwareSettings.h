// SPDX-License-Identifier: MIT
#pragma once

#include "channel/DeviceOperations.h"
#include "update/SettingsProblem.h"

#include <QList>
#include <QString>
#include <QStringList>

// Where the module fetches new firmware from, and the internet host that the
// module pings to prove it is online. Read once at start-up.
struct FirmwareSettings {
    QString firmwareServerHost;
    QString firmwareServerDirectory = QStringLiteral("tamselfirm");
    QString firmwareServerUser = QStringLiteral("download_user");
    QString firmwareServerPassword;
    QString firmwareImageName = QStringLiteral("wifly3-400.img");
    QString reachabilityHost;
    // LedgerRetentionDays as written, for the programs that keep the ledger:
    // empty when no file sets it; where it was set, as "path:line".
    QString ledgerRetentionDays;
    QString ledgerRetentionDaysSetAt;

    QStringList files;       // the files read, the one read first first
    QStringList absentFiles; // those of them that do not exist
    // What could not be read: files that are there but cannot be read, keys
    // whose value cannot be taken as written, and one problem for each of
    // these and for every other line of a file that is not understood.
    QStringList unreadableFiles;
    QStringList unreadableKeys;
    QList<SettingsProblem> readProblems;
    // Values in use that are sent as written but were probably meant
    // otherwise (quotes around them, a blank at either end). They do not stop
    // an update: the value may be right, and the module will tell.
    QList<SettingsProblem> warnings;
};

// The settings files, the one read first first: the user's own
// (~/.config/Ondrel/tamsel-firmup.conf), then the system-wide ones in the
// order of XDG_CONFIG_DIRS (/etc/xdg/Ondrel/tamsel-firmup.conf).
QStringList settingsFilePaths();

// Reads the files (see SettingsFile): a key takes its value from the first
// file that sets it; keys that no file sets keep their defaults.
FirmwareSettings loadFirmwareSettings();
FirmwareSettings readFirmwareSettings(const QStringList &filesFirstToLast);

// The settings in the run's language: the read problems, then each setting
// that an update needs but that is empty (naming the files to set it in);
// the warnings; the files. Names keys but never shows a value.
SettingsReport settingsReport(const FirmwareSettings &settings);

// settingsReport(settings).notice(): every problem, then every warning, one
// line each; empty when all is well. Printed at start-up; the command-line
// program prints it when it refuses an update.
QString missingSettingsNotice(const FirmwareSettings &settings);

// An update may touch a device only when every file and key could be read and
// the reachability host is set. Warnings do not stop it.
bool updateMayStart(const FirmwareSettings &settings);

// The download path needs every FTP setting non-empty.
bool downloadMayStart(const FirmwareSettings &settings);
