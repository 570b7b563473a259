// SPDX-License-Identifier: MIT
#pragma once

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

    // What could not be read: files that exist but cannot be opened, keys
    // whose value cannot be taken as written, and one line for each of these
    // and for every other line of a file that is not understood.
    QStringList unreadableFiles;
    QStringList unreadableKeys;
    QStringList readProblems;
};

// The settings files, the one read first first: the user's own
// (~/.config/Ondrel/tamsel-firmup.conf), then the system-wide ones in the
// order of XDG_CONFIG_DIRS (/etc/xdg/Ondrel/tamsel-firmup.conf).
QStringList settingsFilePaths();

// Reads the files (see SettingsFile): a key takes its value from the first
// file that sets it; keys that no file sets keep their defaults.
FirmwareSettings loadFirmwareSettings();
FirmwareSettings readFirmwareSettings(const QStringList &filesFirstToLast);

// Every problem with the settings, one line each: what could not be read, and
// each setting that an update needs but that is empty, naming the files to
// set it in. Empty when all is well. Printed on standard error at start-up and
// when an update refuses to start; it names keys but never shows a value.
QString missingSettingsNotice(const FirmwareSettings &settings);

// An update may touch a device only when every file and key could be read and
// the reachability host is set.
bool updateMayStart(const FirmwareSettings &settings);

// The download path needs every FTP setting non-empty.
bool downloadMayStart(const FirmwareSettings &settings);

// Prints missingSettingsNotice() on standard error, if there is anything to say.
void printSettingsNotice(const FirmwareSettings &settings);
