// SPDX-License-Identifier: MIT
#include "channel/AcknowledgedCommands.h"

#include "channel/ChannelStatus.h"
#include "channel/CommandChannel.h"
#include "channel/ProtocolTiming.h"
#include "channel/ReplyParsing.h"

int sendSetCommand(CommandChannel &channel, const QString &command)
{
    if (channel.sendCommand(command) != ChannelStatus::Success)
        return ChannelStatus::SetSendFailed;

    // Each receive replaces the buffer, so a marker split over two receives is missed.
    for (int poll = 0; poll < timing().settingsPolls; ++poll) {
        pause(timing().commandPause);
        const int received = channel.receiveReply(1);
        if (received != ChannelStatus::Success)
            return received;
        if (replyContains(channel.replyBuffer(), "AOK"))
            return ChannelStatus::Success;
        if (replyContains(channel.replyBuffer(), "ERR:"))
            return ChannelStatus::DeviceRefused;
    }
    return ChannelStatus::NoAcknowledgement;
}

int queryIoState(CommandChannel &channel)
{
    if (channel.sendCommand(QStringLiteral("show io")) != ChannelStatus::Success)
        return ChannelStatus::SocketError;
    pause(timing().commandPause);

    const int received = channel.receiveReply(1);
    if (received != ChannelStatus::Success)
        return received;

    // A reply without a line feed, or one whose value would lie past the
    // buffer, carries no I/O value; the connection stays open.
    const auto value = readIoValue(channel.replyBuffer(), CommandChannel::ReplyBufferSize + 1);
    if (!value)
        return ChannelStatus::SocketError;
    return (*value & 0x200) != 0 ? ChannelStatus::IoBitSet : ChannelStatus::IoBitClear;
}
