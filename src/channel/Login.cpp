// SPDX-License-Identifier: MIT
#include "channel/Login.h"
#include "channel/TextId.h"

#include "channel/ChannelStatus.h"
#include "channel/CommandChannel.h"
#include "channel/ControlCharacter.h"
#include "channel/OperationOwner.h"
#include "channel/ProtocolTiming.h"
#include "channel/ReplyParsing.h"

namespace {

// Whatever the module sends by itself right after the connection, read once
// without waiting after the probe pause. 0 when something arrived.
int probeGreeting(CommandChannel &channel)
{
    channel.clearReplyBuffer();
    channel.setNonBlocking(true);
    pause(timing().probePause);
    const int result = channel.receiveReply(0);
    if (channel.isOpen())
        channel.setNonBlocking(false);
    return result;
}

int rejectPassword(OperationOwner &owner, int result)
{
    owner.showMessage(TextId::WrongPassword);
    owner.setDevicePassword(QString());
    return result;
}

// Answers the module's password prompt. 0 when the module took the password.
int answerPasswordPrompt(CommandChannel &channel, OperationOwner &owner, int noPasswordPrompt)
{
    if (noPasswordPrompt == 1) {
        channel.closeConnection();
        return ChannelStatus::PasswordRequired;
    }
    // A cancelled dialog leaves the password empty; the empty line is still
    // sent, unless the owner wants nothing sent without a password.
    if (owner.devicePassword().isEmpty()) {
        owner.runPasswordDialog();
        if (owner.devicePassword().isEmpty() && !owner.sendEmptyPassword()) {
            channel.closeConnection();
            return ChannelStatus::PasswordRequired;
        }
    }

    // A control character would end the password line early and hand the rest
    // to the module as a command of its own: such a password is never sent.
    const QString password = owner.devicePassword();
    if (containsControlCharacter(password) || channel.sendCommand(password) != ChannelStatus::Success) {
        channel.closeConnection();
        return rejectPassword(owner, ChannelStatus::SocketError);
    }
    const int received = channel.receiveReply(1);
    if (received != ChannelStatus::Success)
        return rejectPassword(owner, received);
    if (channel.replyBuffer()[0] == '\0') {
        channel.closeConnection();
        return rejectPassword(owner, ChannelStatus::EmptyPasswordReply);
    }
    return ChannelStatus::Success;
}

} // namespace

int enterCommandMode(CommandChannel &channel, OperationOwner &owner, const QString &deviceIp,
                     int noPasswordPrompt)
{
    // A first connection that is dropped at once; modules answer the next one reliably.
    channel.openConnection(deviceIp);
    channel.closeConnection();

    int result = channel.openConnection(deviceIp);
    if (result != ChannelStatus::Success)
        return result;

    // A failed probe has closed the connection and left the buffer all zero.
    if (probeGreeting(channel) != ChannelStatus::Success) {
        channel.closeConnection();
        result = channel.openConnection(deviceIp);
        if (result != ChannelStatus::Success)
            return result;
    }

    if (replyContains(channel.replyBuffer(), "PASS?")) {
        result = answerPasswordPrompt(channel, owner, noPasswordPrompt);
        if (result != ChannelStatus::Success)
            return result;
    }

    pause(timing().escapePause);
    if (channel.sendCommand(QStringLiteral("$$$")) != ChannelStatus::Success) {
        channel.closeConnection();
        owner.showMessage(TextId::SendFailed);
        return ChannelStatus::SocketError;
    }
    pause(timing().escapePause);
    // Any reply means command mode; what it says does not matter.
    return channel.receiveReply(1);
}
