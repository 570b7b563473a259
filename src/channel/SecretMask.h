// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QList>

// Hides the passwords sent on one connection in the log of what it receives.
// A module may echo a password in a reply that arrives over several reads, so
// the end of one read that could be the start of a password is masked too, and
// the rest of that password is masked at the start of the next read.
class SecretMask {
public:
    // Every secret added stays masked until clear(); empty ones are ignored.
    void add(const QByteArray &secret);
    // Forgets the secrets and what was read: a new connection.
    void clear();
    // One read as the log shows it, every secret in it replaced by maskedSecret.
    // Reads must be passed in the order they arrived.
    QByteArray masked(const QByteArray &received);

private:
    QList<QByteArray> secrets;
    QByteArray carried; // the end of the last read that may begin a secret
};
