// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Points the user's and the system-wide settings directories (XDG_CONFIG_HOME,
// XDG_CONFIG_DIRS) at fresh directories, so that the real file lookup runs
// but never reads the machine's own files. Restores the environment after.
class SettingsDirs {
public:
    // Saves the old values before the body overwrites them. qgetenv returns an empty array for an
    // unset variable as well as for an empty one, so hadHome and hadDirs keep the two apart.
    SettingsDirs()
        : savedHome(qgetenv("XDG_CONFIG_HOME")), savedDirs(qgetenv("XDG_CONFIG_DIRS")),
          hadHome(qEnvironmentVariableIsSet("XDG_CONFIG_HOME")), hadDirs(qEnvironmentVariableIsSet("XDG_CONFIG_DIRS"))
    {
        qputenv("XDG_CONFIG_HOME", root.filePath(QStringLiteral("user")).toLocal8Bit());
        qputenv("XDG_CONFIG_DIRS", root.filePath(QStringLiteral("system")).toLocal8Bit());
    }
    // The environment is restored before the members are destroyed, so the variables no longer
    // point into root when its directory is removed.
    ~SettingsDirs()
    {
        restore("XDG_CONFIG_HOME", hadHome, savedHome);
        restore("XDG_CONFIG_DIRS", hadDirs, savedDirs);
    }
    SettingsDirs(const SettingsDirs &) = delete;
    SettingsDirs &operator=(const SettingsDirs &) = delete;

    // Check this first; without a temporary directory the paths below lead nowhere useful.
    bool valid() const { return root.isValid(); }

    // scope is "user" or "system".
    QString fileOf(const char *scope) const
    {
        return root.filePath(QLatin1StringView(scope) + QStringLiteral("/Ondrel/tamsel-firmup.conf"));
    }

    // Creates missing directories and replaces earlier content. A failed ASSERT leaves only this
    // function; the caller carries on.
    void write(const char *scope, const QByteArray &content) const
    {
        const QString path = fileOf(scope);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(content), content.size());
    }

    void writeShippedFile(const char *scope) const
    {
        // SHIPPED_SETTINGS_FILE must be defined as a string literal, since QStringLiteral accepts
        // nothing else.
        QFile shipped(QStringLiteral(SHIPPED_SETTINGS_FILE));
        ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
        write(scope, shipped.readAll());
    }

private:
    static void restore(const char *name, bool wasSet, const QByteArray &value)
    {
        if (wasSet)
            qputenv(name, value);
        else
            qunsetenv(name);
    }

    QTemporaryDir root;
    QByteArray savedHome;
    QByteArray savedDirs;
    bool hadHome;
    bool hadDirs;
};
