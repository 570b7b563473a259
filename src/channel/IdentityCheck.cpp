// SPDX-License-Identifier: MIT
#include "channel/IdentityCheck.h"

#include "channel/ChannelStatus.h"
#include "channel/CommandChannel.h"
#include "channel/Logging.h"
#include "channel/MacAddress.h"
#include "channel/MacReply.h"
#include "channel/ProtocolTiming.h"

// Asks the module on the open connection for its MAC address and compares it with the expected
// one, closing the connection unless they agree, so that no later command reaches the wrong
// device.
std::optional<QByteArray> askMacAddress(CommandChannel &channel)
{
    if (channel.sendCommand(QStringLiteral("get mac")) != ChannelStatus::Success)
        return std::nullopt;
    pause(timing().commandPause);
    if (channel.receiveReply(1) != ChannelStatus::Success)
        return std::nullopt;
    return parseMacReply(channel.replyText());
}

ModuleIdentity identifyModule(CommandChannel &channel, const QString &expectedMac)
{
    ModuleIdentity identity;
    const std::optional<QByteArray> reply = askMacAddress(channel);
    const std::optional<QString> answered = reply ? normalisedMacAddress(QString::fromLatin1(*reply)) : std::nullopt;
    if (answered) {
        identity.macAddress = *answered;
        // With no expected address, one that can be read is enough. An expected address that
        // cannot be normalised equals no answer and so gives NotFound.
        identity.reason = expectedMac.isEmpty() || *answered == normalisedMacAddress(expectedMac) ? ReasonCode::None
                                                                                                : ReasonCode::NotFound;
    }
    // A failed receive has already closed the connection, but a failed send or an unreadable reply
    // leaves it open; closing it twice does nothing.
    if (identity.reason != ReasonCode::None) {
        qCDebug(channelLog) << "the module does not confirm MAC address" << expectedMac;
        channel.closeConnection();
    }
    return identity;
}

ReasonCode confirmMacAddress(CommandChannel &channel, const QString &expectedMac)
{
    return identifyModule(channel, expectedMac).reason;
}
