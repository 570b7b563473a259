// SPDX-License-Identifier: MIT
#include "channel/IdentityCheck.h"

#include "channel/ChannelStatus.h"
#include "channel/CommandChannel.h"
#include "channel/Logging.h"
#include "channel/MacAddress.h"
#include "channel/MacReply.h"
#include "channel/ProtocolTiming.h"

ReasonCode confirmMacAddress(CommandChannel &channel, const QString &expectedMac)
{
    ReasonCode reason = ReasonCode::NoMac;
    if (channel.sendCommand(QStringLiteral("get mac")) == ChannelStatus::Success) {
        pause(timing().commandPause);
        if (channel.receiveReply(1) == ChannelStatus::Success) {
            const std::optional<QByteArray> reply = parseMacReply(channel.replyText());
            const std::optional<QString> answered =
                reply ? normalisedMacAddress(QString::fromLatin1(*reply)) : std::nullopt;
            if (answered)
                reason = *answered == normalisedMacAddress(expectedMac) ? ReasonCode::None : ReasonCode::NotFound;
        }
    }
    if (reason != ReasonCode::None) {
        qCDebug(channelLog) << "the module does not confirm MAC address" << expectedMac;
        channel.closeConnection();
    }
    return reason;
}
