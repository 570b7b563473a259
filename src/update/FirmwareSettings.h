#pragma once

#include <QString>

// Where the module fetches new firmware from, and the internet host that the
// module pings to prove it is online. Read once at start-up.
struct FirmwareSettings {
    QString firmwareServerHost;
    QString firmwareServerDirectory = QStringLiteral("tamselfirm");
    QString firmwareServerUser = QStringLiteral("download_user");
    QString firmwareServerPassword;
    QString firmwareImageName = QStringLiteral("wifly3-400.img");
    QString reachabilityHost;
};

// Reads the settings of organisation "Ondrel", application "tamsel-firmup":
// the user's file first, then the system-wide one.
FirmwareSettings loadFirmwareSettings();

// One line per setting that the update needs but that is empty, naming the
// setting and the file to put it in; empty when nothing is missing. The
// program prints it once on standard error at start-up.
QString missingSettingsNotice(const FirmwareSettings &settings);

// True when the value holds a control character (below 0x20, or 0x7F). A line
// break inside a value would end the command early and slip a further command
// to the module, so such a value is never sent.
bool containsControlCharacter(const QString &value);
