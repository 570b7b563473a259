// SPDX-License-Identifier: MIT
#include "update/FirmwareSettings.h"

#include "channel/TextId.h"
#include "update/SettingsFile.h"

#include <QStandardPaths>

#include <algorithm>
#include <utility>

namespace {

// Merges the settings files into one FirmwareSettings and answers whether an update, or the
// download within it, may start. The names in the key table tell SettingsFile what to accept, and
// the field pointers let the same loops fill, report and check the settings. Files are parsed
// first; then each key is looked up file by file, and the first file with an entry for it decides,
// even if that entry holds no usable value. Problems from every file end up in readProblems, and a
// single one stops an update.
struct Key {
    QLatin1StringView name;
    QString FirmwareSettings::*field;
    bool forDownload; // needed only on the download path
};

// A setting added here is at once accepted, read, reported when empty and, with forDownload true,
// required for a download. The report names empty settings in this order.
const Key keys[] = {
    {QLatin1StringView("FirmwareServerHost"), &FirmwareSettings::firmwareServerHost, true},
    {QLatin1StringView("FirmwareServerDirectory"), &FirmwareSettings::firmwareServerDirectory, true},
    {QLatin1StringView("FirmwareServerUser"), &FirmwareSettings::firmwareServerUser, true},
    {QLatin1StringView("FirmwareServerPassword"), &FirmwareSettings::firmwareServerPassword, true},
    {QLatin1StringView("FirmwareImageName"), &FirmwareSettings::firmwareImageName, true},
    {QLatin1StringView("ReachabilityHost"), &FirmwareSettings::reachabilityHost, false},
};

// Not the firmware's: the ledger's, and no update needs it.
const QLatin1StringView ledgerRetentionKey("LedgerRetentionDays");

QStringList keyNames()
{
    QStringList names;
    for (const Key &key : keys)
        names.append(key.name);
    // A name left out would count as an unknown key, and that problem would stop updates.
    names.append(ledgerRetentionKey);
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
    // Later files are read even when the first sets every key, so a misspelt key in a system-wide
    // file stops an update too.
    for (const QString &path : filesFirstToLast)
        files.append(SettingsFile::read(path, names));

    FirmwareSettings settings;
    settings.files = filesFirstToLast;
    for (const SettingsFile &file : files) {
        if (file.absent)
            settings.absentFiles.append(file.path);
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
        if (!entry.readable) {
            settings.unreadableKeys.append(key.name);
            continue;
        }
        // An empty value counts as set: "FirmwareServerUser=" in the first file replaces the
        // default "download_user" with nothing, and a download is then refused.
        settings.*key.field = entry.value;
        if (entry.warning)
            settings.warnings.append(*entry.warning);
    }
    for (const SettingsFile &file : files) {
        const auto entry = file.entries.constFind(ledgerRetentionKey);
        if (entry == file.entries.constEnd())
            continue;
        if (entry->readable) {
            settings.ledgerRetentionDays = entry->value;
            settings.ledgerRetentionDaysSetAt = QStringLiteral("%1:%2").arg(file.path).arg(entry->line);
        } else {
            settings.unreadableKeys.append(ledgerRetentionKey);
        }
        break;
    }
    // In the order of the files and their lines, like the problems.
    std::stable_sort(settings.warnings.begin(), settings.warnings.end(),
                     [&filesFirstToLast](const SettingsProblem &a, const SettingsProblem &b) {
                         return std::pair(filesFirstToLast.indexOf(a.path), a.line)
                             < std::pair(filesFirstToLast.indexOf(b.path), b.line);
                     });
    return settings;
}

SettingsReport settingsReport(const FirmwareSettings &settings)
{
    const TextLanguage language = runLanguage();
    SettingsReport report;
    for (const SettingsProblem &problem : settings.readProblems)
        report.problems.append(problem.describe(language));
    // With fewer than two paths, value() below gives an empty string instead of reading past the
    // end.
    const QStringList paths = settingsFilePaths();
    for (const Key &key : keys) {
        // A refused key already has its own line in readProblems, so it is not called empty as
        // well.
        if ((settings.*key.field).isEmpty() && !settings.unreadableKeys.contains(key.name))
            report.problems.append(
                SettingsProblem{{}, 0, TextId::SettingsValueEmpty, {key.name, paths.value(0), paths.value(1)}}
                    .describe(language));
    }
    for (const SettingsProblem &warning : settings.warnings)
        report.warnings.append(warning.describe(language));
    report.files = settings.files;
    report.absentFiles = settings.absentFiles;
    return report;
}

QString missingSettingsNotice(const FirmwareSettings &settings)
{
    return settingsReport(settings).notice();
}

// Leaves the FTP settings out because booting a stored image needs none of them.
bool updateMayStart(const FirmwareSettings &settings)
{
    return settings.readProblems.isEmpty() && !settings.reachabilityHost.isEmpty();
}

// An unreadable key may still hold its non-empty default and pass here, so updateMayStart has to
// be asked first.
bool downloadMayStart(const FirmwareSettings &settings)
{
    return std::none_of(std::begin(keys), std::end(keys), [&settings](const Key &key) {
        return key.forDownload && (settings.*key.field).isEmpty();
    });
}
