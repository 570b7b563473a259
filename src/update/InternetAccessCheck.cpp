#include "update/InternetAccessCheck.h"

#include "channel/ChannelStatus.h"
#include "channel/CommandChannel.h"
#include "channel/Login.h"
#include "channel/OperationOwner.h"
#include "channel/ProtocolTiming.h"
#include "channel/ReplyParsing.h"
#include "channel/TextTable.h"
#include "update/FirmwareSettings.h"

int checkInternetAccess(OperationOwner &owner, CommandChannel &channel, const FirmwareSettings &settings)
{
    if (owner.updateAccessMode() == loadText(TextId::AdHoc)) {
        owner.showMessage(TextId::NoInternetAccess);
        return 0;
    }
    // No host to ping, or a settings file or key that could not be read: say
    // so before any device is touched, rather than fail later at the module.
    if (!updateMayStart(settings)) {
        printSettingsNotice(settings);
        owner.showMessage(TextId::ReadFailed);
        return 0;
    }
    if (enterCommandMode(channel, owner, owner.updateDeviceIp(), 0) != ChannelStatus::Success) {
        owner.showMessage(TextId::ReadFailed);
        return 0;
    }
    // A host holding a line break would end the ping line early and pass the
    // rest to the module as a command of its own: treat it as a failed send.
    if (containsControlCharacter(settings.reachabilityHost)
        || channel.sendCommand(QStringLiteral("ping ") + settings.reachabilityHost) != ChannelStatus::Success) {
        channel.closeConnection();
        owner.showMessage(TextId::ReadFailed);
        return 0;
    }
    pause(timing().pingAnswerPause);
    if (channel.receiveReply(1) != ChannelStatus::Success) {
        owner.showMessage(TextId::ReadFailed);
        return 0;
    }
    if (replyContains(channel.replyBuffer(), "reply from"))
        return 1;
    channel.closeConnection();
    owner.showMessage(TextId::NoInternetAccess);
    return 0;
}
