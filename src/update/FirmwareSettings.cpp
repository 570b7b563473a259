// SPDX-License-Identifier: MIT
#include "update/FirmwareSettings.h"

#include "update/SettingsFile.h"

#include <QStandardPaths>

#include <algorithm>
#include <cstdio>

namespace {

struct Key {
    QLatin1StringView name;
    QString FirmwareSettings::*field;
    bool forDownload; // needed only on the download path
};

const Key keys[] = {
    {QLatin1StringView("FirmwareServerHost"), &FirmwareSettings::firmwareServerHost, true},
    {QLatin1StringView("FirmwareServerDirectory"), &FirmwareSettings::firmwareServerDirectory, true},
    {QLatin1StringView("FirmwareServerUser"), &FirmwareSettings::firmwareServerUser, true},
    {QLatin1StringView("FirmwareServerPassword"), &FirmwareSettings::firmwareServerPassword, true},
    {QLatin1StringView("FirmwareImageName"), &FirmwareSettings::firmwareImageName, true},
    {QLatin1StringView("ReachabilityHost"), &FirmwareSettings::reachabilityHost, false},
};

QStringList keyNames()
{
    QStringList names;
    for (const Key &key : keys)
        names.append(key.name);
    return names;
}

} // namespace

QStringList settingsFilePaths()
{
    QStringList paths;
    for (const QString &dir : QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation))
        paths.append(dir + QStringLiteral("/Ondrel/tamsel-firmup.conf"));
    return paths;
}

FirmwareSettings loadFirmwareSettings()
{
    return readFirmwareSettings(settingsFilePaths());
}

FirmwareSettings readFirmwareSettings(const QStringList &filesFirstToLast)
{
    const QStringList names = keyNames();
    QList<SettingsFile> files;
    for (const QString &path : filesFirstToLast)
        files.append(SettingsFile::read(path, names));

    FirmwareSettings settings;
    for (const SettingsFile &file : files) {
        if (file.unreadable)
            settings.unreadableFiles.append(file.path);
        settings.readProblems += file.problems;
    }
    for (const Key &key : keys) {
        const auto setter = std::find_if(files.cbegin(), files.cend(),
                                         [&key](const SettingsFile &file) { return file.entries.contains(key.name); });
        if (setter == files.cend())
            continue; // the default stays
        const SettingsFile::Entry &entry = setter->entries.value(key.name);
        if (entry.readable)
            settings.*key.field = entry.value;
        else
            settings.unreadableKeys.append(key.name);
    }
    return settings;
}

QString missingSettingsNotice(const FirmwareSettings &settings)
{
    QString notice;
    for (const QString &problem : settings.readProblems)
        notice += problem + u'\n';
    const QStringList paths = settingsFilePaths();
    const auto reportEmpty = [&](const Key &key) {
        if ((settings.*key.field).isEmpty() && !settings.unreadableKeys.contains(key.name))
            notice += QStringLiteral("%1 is empty: set it in %2 or %3\n")
                          .arg(key.name, paths.value(0), paths.value(1));
    };
    for (const Key &key : keys)
        reportEmpty(key);
    return notice;
}

bool updateMayStart(const FirmwareSettings &settings)
{
    return settings.readProblems.isEmpty() && !settings.reachabilityHost.isEmpty();
}

bool downloadMayStart(const FirmwareSettings &settings)
{
    return std::none_of(std::begin(keys), std::end(keys), [&settings](const Key &key) {
        return key.forDownload && (settings.*key.field).isEmpty();
    });
}

void printSettingsNotice(const FirmwareSettings &settings)
{
    const QString notice = missingSettingsNotice(settings);
    if (!notice.isEmpty())
        std::fputs(notice.toLocal8Bit().constData(), stderr);
}
