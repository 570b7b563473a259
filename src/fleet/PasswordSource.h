// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <functional>
#include <mutex>
#include <optional>

class QFile;

// The one device password of a run, from the first source that has one:
// the password file, the environment variable TAMSEL_DEVICE_PASSWORD, or a
// prompt without echo on the terminal. Never taken from the command line and
// never printed. Asked for only when a device wants it, and at most once, so
// that devices worked on in parallel share one prompt. Its copies are
// overwritten once they are no longer needed, as far as Qt lets them be.
class PasswordSource {
public:
    using Prompt = std::function<std::optional<QString>()>;

    // fromFile and fromEnvironment: none when that source is not given;
    // handed over, not copied. prompt: empty when there is no terminal to ask on.
    PasswordSource(std::optional<QString> fromFile, std::optional<QString> fromEnvironment, Prompt prompt);
    ~PasswordSource();
    PasswordSource(const PasswordSource &) = delete;
    PasswordSource &operator=(const PasswordSource &) = delete;

    // None when no source has a password: a device that asks for one then
    // gets no login line at all and ends password-required.
    std::optional<QString> password();

    // The password in a file, or why the file gives none.
    struct FromFile {
        std::optional<QString> password;
        QString problem; // without a password: the file's path and what is wrong, never its content
        QString warning{}; // with one: others than the file's owner may read it (its path and mode)
    };
    // The first line, UTF-8 without its line end (LF or CR LF) and without a
    // byte order mark in front. An empty file, an empty first line, a first
    // line that is not UTF-8, holds a control character or is longer than
    // a password can sensibly be, and a file that cannot be read give a problem.
    static FromFile readPasswordFile(const QString &path);

    // The value of TAMSEL_DEVICE_PASSWORD, taken out of the environment: the
    // variable is removed and its value overwritten where the process keeps
    // it, so that neither a child nor a look at the process finds it. Call it
    // before any other thread or child exists. None when it is not set or
    // empty (setButEmpty then tells which).
    struct FromEnvironment {
        std::optional<QString> password;
        bool setButEmpty = false;
    };
    static FromEnvironment takeFromEnvironment();

private:
    // The warning of FromFile: empty when only the owner may read the file.
    static QString readableByOthers(const QFile &file, const QString &path);

    std::mutex asking;
    bool asked = false;
    std::optional<QString> known;
    std::optional<QString> environment;
    Prompt prompt;
};
