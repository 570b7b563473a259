// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QtGlobal>

#include <netinet/in.h>

// Small POSIX socket helpers of the simulator. Every socket they open is
// non-blocking and close-on-exec.
namespace SimSockets {

// Parses a dotted-decimal address; true only for an address in 127.0.0.0/8.
bool parseLoopback(const QString &ip, in_addr *address);

// A TCP listener on address:port (port 0: the system picks one), with
// SO_REUSEADDR. Returns the descriptor, or -1 with errno kept and error set.
int openListener(const in_addr &address, quint16 port, quint16 *boundPort, QString *error);

// A UDP socket bound to address on a port the system picks, for sending.
int openSender(const in_addr &address, QString *error);

void closeQuietly(int &fd);

QString addressText(const in_addr &address, quint16 port);

} // namespace SimSockets
