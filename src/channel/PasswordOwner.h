// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// Where a login finds the device password: the dialog remembers one for its
// selected device and asks in its password dialog; the command-line program
// has the one password of its run.
class PasswordOwner {
public:
    virtual ~PasswordOwner() = default;

    virtual QString devicePassword() const = 0;
    // The login empties it when the module rejects it.
    virtual void setDevicePassword(const QString &password) = 0;
    // Asks for the password; stores it with setDevicePassword, or nothing.
    virtual void runPasswordDialog() = 0;
    // Asked when the device wants a password and none is held after
    // runPasswordDialog(): true sends the empty line, as after a cancelled
    // password dialog; false ends the login with PasswordRequired, nothing sent.
    virtual bool sendEmptyPassword() { return true; }
};
