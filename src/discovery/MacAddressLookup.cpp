// SPDX-License-Identifier: MIT
#include "discovery/MacAddressLookup.h"

#include "channel/ProtocolTiming.h"
#include "discovery/NeighbourTable.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <arpa/inet.h>

#include <algorithm>
#include <chrono>
#include <utility>

namespace {
// The table lists a few hundred entries at most; anything larger is not it.
constexpr qint64 maxTableBytes = 1 << 20;

// What is left of the bound, held between 0 and one day. A spent bound must give 0, since QProcess
// takes -1 as no time limit: 3000 ms with 3200 elapsed gives 0, not -200. The upper end keeps the
// value within an int.
int remainingMilliseconds(const QElapsedTimer &clock, std::chrono::milliseconds bound)
{
    const qint64 left = bound.count() - clock.elapsed();
    return static_cast<int>(std::clamp<qint64>(left, 0, 24 * 3600 * 1000));
}
} // namespace

MacAddressLookup::MacAddressLookup()
    : MacAddressLookup({QStringLiteral("ping")}, QStringLiteral("/proc/net/arp"))
{
}

MacAddressLookup::MacAddressLookup(QStringList command, QString tablePath)
    : pingCommand(std::move(command)), neighbourTablePath(std::move(tablePath))
{
}

bool MacAddressLookup::isDottedDecimalIpv4(const QString &text)
{
    for (const QChar c : text) {
        if (c != u'.' && (c < u'0' || c > u'9'))
            return false;
    }
    in_addr parsed{};
    return !text.isEmpty() && ::inet_pton(AF_INET, text.toLatin1().constData(), &parsed) == 1;
}

std::optional<QString> MacAddressLookup::lookUpMacSuffix(const QString &ipAddress) const
{
    const std::optional<QString> address = lookUpMacAddress(ipAddress);
    if (!address)
        return std::nullopt;
    return address->right(2);
}

std::optional<QString> MacAddressLookup::lookUpMacAddress(const QString &ipAddress) const
{
    // The address comes from the network; nothing else reaches the ping's arguments.
    if (!isDottedDecimalIpv4(ipAddress))
        return std::nullopt;

    // The result of the ping is not looked at: a host may ignore echo requests and still have
    // answered the kernel's address request, which is what fills the table.
    pingOnce(ipAddress);
    return neighbourMacAddress(neighbourTable(), ipAddress);
}

QByteArray MacAddressLookup::neighbourTable() const
{
    QFile table(neighbourTablePath);
    if (!table.open(QIODevice::ReadOnly))
        return {};
    // Reads 1 MiB at most; a longer file is cut there, not refused.
    return table.read(maxTableBytes);
}

void MacAddressLookup::pingOnce(const QString &ipAddress) const
{
    // With no command the look-up relies on the table as it stands.
    if (pingCommand.isEmpty())
        return;
    // One echo request with 1 byte of data, 1 s reply time-out, no name look-up.
    QStringList arguments = pingCommand.mid(1);
    arguments << QStringLiteral("-n") << QStringLiteral("-c") << QStringLiteral("1") << QStringLiteral("-s")
              << QStringLiteral("1") << QStringLiteral("-W") << QStringLiteral("1") << ipAddress;

    // One clock covers both waits, so starting and finishing share the bound: if the start takes
    // 200 ms of 3000, 2800 remain for the ping.
    QElapsedTimer clock;
    clock.start();
    const std::chrono::milliseconds bound = timing().macLookupPingBound;
    QProcess ping;
    ping.setStandardInputFile(QProcess::nullDevice());
    ping.setStandardOutputFile(QProcess::nullDevice());
    ping.setStandardErrorFile(QProcess::nullDevice());
    ping.start(pingCommand.first(), arguments, QIODevice::ReadOnly);
    if (!ping.waitForStarted(remainingMilliseconds(clock, bound)))
        return;
    if (!ping.waitForFinished(remainingMilliseconds(clock, bound))) {
        ping.kill();
        // This wait has no limit, so that the killed process has ended before the QProcess object
        // is destroyed.
        ping.waitForFinished(-1);
    }
}
