// SPDX-License-Identifier: MIT
#include "channel/LedToggle.h"

#include "channel/ChannelStatus.h"
#include "channel/CommandChannel.h"
#include "channel/Login.h"

int toggleLed(CommandChannel &channel, OperationOwner &owner, const QString &deviceIp)
{
    const int status = enterCommandMode(channel, owner, deviceIp, 0);
    if (status != ChannelStatus::Success)
        return status;
    // The module does not answer "lites", and a lost toggle shows only as an
    // LED that does not blink; the result of the send is left alone.
    channel.sendCommand(QStringLiteral("lites"));
    channel.closeConnection();
    return status;
}
