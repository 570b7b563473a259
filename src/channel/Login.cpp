// SPDX-License-Identifier: MIT
#include "channel/Login.h"

#include "channel/ChannelStatus.h"
#include "channel/CommandChannel.h"
#include "channel/ControlCharacter.h"
#include "channel/DialogTexts.h"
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

LoginOutcome failed(int status, ReasonCode reason, Step step)
{
    return {status, reason, step};
}

LoginOutcome rejectPassword(PasswordOwner &passwords, int status)
{
    passwords.setDevicePassword(QString());
    return failed(status, ReasonCode::WrongPassword, Step::Login);
}

// Answers the module's password prompt. Success when the module took the password.
LoginOutcome answerPasswordPrompt(CommandChannel &channel, PasswordOwner *passwords)
{
    const LoginOutcome required = failed(ChannelStatus::PasswordRequired, ReasonCode::PasswordRequired, Step::Login);
    if (!passwords) {
        channel.closeConnection();
        return required;
    }
    // A cancelled dialog leaves the password empty; the empty line is still
    // sent, unless the owner wants nothing sent without a password.
    if (passwords->devicePassword().isEmpty()) {
        passwords->runPasswordDialog();
        if (passwords->devicePassword().isEmpty() && !passwords->sendEmptyPassword()) {
            channel.closeConnection();
            return required;
        }
    }

    // A control character would end the password line early and hand the rest
    // to the module as a command of its own: such a password is never sent.
    const QString password = passwords->devicePassword();
    if (containsControlCharacter(password) || channel.sendCommand(password) != ChannelStatus::Success) {
        channel.closeConnection();
        return rejectPassword(*passwords, ChannelStatus::SocketError);
    }
    const int received = channel.receiveReply(1);
    if (received != ChannelStatus::Success)
        return rejectPassword(*passwords, received);
    if (channel.replyBuffer()[0] == '\0') {
        channel.closeConnection();
        return rejectPassword(*passwords, ChannelStatus::EmptyPasswordReply);
    }
    return {ChannelStatus::Success, ReasonCode::None, Step::Login};
}

} // namespace

OperationOutcome LoginOutcome::failedOutcome(Operation operation) const
{
    return OperationOutcome::failed(operation, reason, lastStep);
}

LoginOutcome logIn(CommandChannel &channel, const QString &deviceIp, PasswordOwner *passwords)
{
    // A first connection that is dropped at once; modules answer the next one reliably.
    channel.openConnection(deviceIp);
    channel.closeConnection();

    int status = channel.openConnection(deviceIp);
    if (status != ChannelStatus::Success)
        return failed(status, ReasonCode::NoAnswer, Step::Connect);

    // A failed probe has closed the connection and left the buffer all zero.
    if (probeGreeting(channel) != ChannelStatus::Success) {
        channel.closeConnection();
        status = channel.openConnection(deviceIp);
        if (status != ChannelStatus::Success)
            return failed(status, ReasonCode::NoAnswer, Step::Connect);
    }

    if (replyContains(channel.replyBuffer(), "PASS?")) {
        const LoginOutcome answered = answerPasswordPrompt(channel, passwords);
        if (!answered.succeeded())
            return answered;
    }

    pause(timing().escapePause);
    if (channel.sendCommand(QStringLiteral("$$$")) != ChannelStatus::Success) {
        channel.closeConnection();
        return failed(ChannelStatus::SocketError, ReasonCode::NoAnswer, Step::Login);
    }
    pause(timing().escapePause);
    // Any reply means command mode; what it says does not matter.
    status = channel.receiveReply(1);
    return {status, status == ChannelStatus::Success ? ReasonCode::None : ReasonCode::NoAnswer, Step::CommandMode};
}

int enterCommandMode(CommandChannel &channel, OperationOwner &owner, const QString &deviceIp, int noPasswordPrompt)
{
    const LoginOutcome login = logIn(channel, deviceIp, noPasswordPrompt == 1 ? nullptr : &owner);
    if (!login.succeeded())
        DialogTexts::show(owner, login.failedOutcome(Operation::Query));
    return login.status;
}
