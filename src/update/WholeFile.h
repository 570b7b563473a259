// SPDX-License-Identifier: MIT
#pragma once

#include "update/SettingsProblem.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The whole content of a settings file. Only "no such file" means absent:
// a file that is there but cannot be read (no permission, a directory, a
// symbolic link loop or one that points nowhere) must not let another file
// win silently.
struct WholeFile {
    bool absent = false;
    QByteArray content;
    // Why it could not be read, at the file or at the link on its path that
    // points nowhere.
    std::optional<SettingsProblem> failure;

    static WholeFile read(const QString &path);
};
