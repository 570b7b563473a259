// SPDX-License-Identifier: MIT
#include "update/InternetAccessCheck.h"

#include "channel/ChannelStatus.h"
#include "channel/CommandChannel.h"
#include "channel/ControlCharacter.h"
#include "channel/Logging.h"
#include "channel/Login.h"
#include "channel/OperationOwner.h"
#include "channel/ProtocolTiming.h"
#include "channel/ReplyParsing.h"
#include "channel/TextTable.h"
#include "update/FirmwareSettings.h"

int checkInternetAccess(OperationOwner &owner, CommandChannel &channel, const FirmwareSettings &settings)
{
    qCDebug(updateLog) << "internet access check of" << owner.updateDeviceIp();
    const int refusal = refusalWithoutConnection(owner, settings);
    if (refusal == TextId::NoInternetAccess) {
        qCDebug(updateLog) << "refused: the device runs in ad-hoc mode";
        owner.showMessage(TextId::NoInternetAccess);
        return 0;
    }
    if (refusal == TextId::ReadFailed) {
        qCDebug(updateLog) << "refused: the settings cannot be read or name no reachability host";
        owner.showSettingsProblem();
        return 0;
    }
    if (const int login = enterCommandMode(channel, owner, owner.updateDeviceIp(), 0);
        login != ChannelStatus::Success) {
        qCDebug(updateLog) << "login failed with status" << login;
        owner.showMessage(TextId::ReadFailed);
        return 0;
    }
    // A host holding a line break would end the ping line early and pass the
    // rest to the module as a command of its own: treat it as a failed send.
    if (containsControlCharacter(settings.reachabilityHost)
        || channel.sendCommand(QStringLiteral("ping ") + settings.reachabilityHost) != ChannelStatus::Success) {
        qCDebug(updateLog) << "the ping command was not sent";
        channel.closeConnection();
        owner.showMessage(TextId::ReadFailed);
        return 0;
    }
    pause(timing().pingAnswerPause);
    if (channel.receiveReply(1) != ChannelStatus::Success) {
        qCDebug(updateLog) << "no answer to the ping command";
        owner.showMessage(TextId::ReadFailed);
        return 0;
    }
    if (replyContains(channel.replyBuffer(), "reply from")) {
        qCDebug(updateLog) << "the device reaches the internet";
        return 1;
    }
    qCDebug(updateLog) << "the device does not reach the internet";
    channel.closeConnection();
    owner.showMessage(TextId::NoInternetAccess);
    return 0;
}

int refusalWithoutConnection(const OperationOwner &owner, const FirmwareSettings &settings)
{
    if (owner.updateAccessMode() == loadText(TextId::AdHoc))
        return TextId::NoInternetAccess;
    // No host to ping, or a settings file or key that could not be read: say
    // so before any device is touched, rather than fail later at the module.
    if (!updateMayStart(settings))
        return TextId::ReadFailed;
    return 0;
}
