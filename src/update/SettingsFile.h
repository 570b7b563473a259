// SPDX-License-Identifier: MIT
#pragma once

#include "update/SettingsProblem.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One settings file read strictly, so that a value reaches the module exactly
// as the site wrote it. Each line is blank, a comment (first non-blank
// character ';' or '#'), the section header [General], or Key=value. The value
// is everything after the first '=' up to the end of the line: no quoting, no
// escapes, no list splitting, blanks kept. The file is UTF-8; a leading byte
// order mark and CR LF line ends are accepted.
class SettingsFile {
public:
    struct Entry {
        QString value;
        int line = 0;
        bool readable = true; // false: the value cannot be taken as written
        // A value that is sent as written but was probably meant otherwise
        // (quotes around it, a blank at either end).
        std::optional<SettingsProblem> warning;
    };

    // Only a file that does not exist reads as empty; one that is there but
    // cannot be read is marked unreadable. A key outside knownKeys is a
    // problem (a misspelt key would otherwise go unnoticed).
    static SettingsFile read(const QString &path, const QStringList &knownKeys);
    static SettingsFile parse(const QString &path, const QByteArray &content, const QStringList &knownKeys);

    QString path;
    bool absent = false;
    bool unreadable = false;
    QHash<QString, Entry> entries;
    // In line order. They name our own keys but never a value, nor a key
    // that is not ours.
    QList<SettingsProblem> problems;

private:
    explicit SettingsFile(const QString &filePath, const QStringList &knownKeys);
    void parseLine(int number, QByteArray line);
    void addEntry(int number, const QString &key, const QByteArray &valueBytes);
    void refuse(int number, const QString &key, int textNumber);
    void addProblem(int number, int textNumber, const QStringList &arguments = {});
    void addUnknownKey(int number, const QString &word);

    QStringList known;
    bool inForeignSection = false;
};
