#include "update/FirmwareSettings.h"

#include <QSettings>

#include <algorithm>
#include <utility>

namespace {

// On Linux the native format is the INI text format, kept in files named
// Ondrel/tamsel-firmup.conf (IniFormat would name them .ini).
QSettings settingsIn(QSettings::Scope scope)
{
    return QSettings(QSettings::NativeFormat, scope, QStringLiteral("Ondrel"), QStringLiteral("tamsel-firmup"));
}

} // namespace

FirmwareSettings loadFirmwareSettings()
{
    // Fallbacks stay on: a key missing from the user's file is looked up in the
    // system-wide file, and the struct's defaults cover keys found in neither.
    const QSettings stored = settingsIn(QSettings::UserScope);
    FirmwareSettings settings;
    const auto read = [&stored](const char *key, QString &field) {
        field = stored.value(QLatin1StringView(key), field).toString();
    };
    read("FirmwareServerHost", settings.firmwareServerHost);
    read("FirmwareServerDirectory", settings.firmwareServerDirectory);
    read("FirmwareServerUser", settings.firmwareServerUser);
    read("FirmwareServerPassword", settings.firmwareServerPassword);
    read("FirmwareImageName", settings.firmwareImageName);
    read("ReachabilityHost", settings.reachabilityHost);
    return settings;
}

QString missingSettingsNotice(const FirmwareSettings &settings)
{
    // Names only: the values, the FTP password above all, are never printed.
    const std::pair<const char *, const QString *> needed[] = {
        {"FirmwareServerHost", &settings.firmwareServerHost},
        {"FirmwareServerDirectory", &settings.firmwareServerDirectory},
        {"FirmwareServerUser", &settings.firmwareServerUser},
        {"FirmwareServerPassword", &settings.firmwareServerPassword},
        {"FirmwareImageName", &settings.firmwareImageName},
        {"ReachabilityHost", &settings.reachabilityHost},
    };
    QString notice;
    for (const auto &[key, value] : needed) {
        if (!value->isEmpty())
            continue;
        notice += QStringLiteral("%1 is empty: set it in %2 or %3\n")
                      .arg(QLatin1StringView(key), settingsIn(QSettings::UserScope).fileName(),
                           settingsIn(QSettings::SystemScope).fileName());
    }
    return notice;
}

bool containsControlCharacter(const QString &value)
{
    return std::any_of(value.cbegin(), value.cend(),
                       [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; });
}
