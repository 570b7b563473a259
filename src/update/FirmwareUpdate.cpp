// SPDX-License-Identifier: MIT
#include "update/FirmwareUpdate.h"
#include "channel/TextId.h"

#include "channel/AcknowledgedCommands.h"
#include "channel/ChannelStatus.h"
#include "channel/CommandChannel.h"
#include "channel/ControlCharacter.h"
#include "channel/Logging.h"
#include "channel/OperationOwner.h"
#include "channel/ProtocolTiming.h"
#include "channel/ReplyParsing.h"
#include "update/FirmwareSettings.h"
#include "update/ImageListing.h"
#include "update/InternetAccessCheck.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace {

// No text has this number: the update was stopped and shows no message.
constexpr int stoppedResult = 0;

// The module may put zero bytes in front of its answer: they become blanks, so
// the search runs over the whole buffer up to its always-zero end byte.
bool blankedReplyContains(CommandChannel &channel, const char *marker)
{
    char *bytes = channel.replyBuffer();
    std::replace(bytes, bytes + CommandChannel::ReplyBufferSize, '\0', ' ');
    return replyContains(bytes, marker);
}

using UpdateStep = OperationOwner::UpdateStep;

int bootStoredImage(OperationOwner &owner, CommandChannel &channel, const QString &imageNumber)
{
    qCDebug(updateLog) << "stored image" << imageNumber << "found: making it the boot image";
    if (owner.stopRequested(UpdateStep::ChangeModule))
        return stoppedResult;
    if (channel.sendCommand(QStringLiteral("boot image ") + imageNumber) != ChannelStatus::Success)
        return TextId::UpdateFailed;
    owner.moduleChanged();
    pause(timing().listingPause);
    if (channel.receiveReply(1) != ChannelStatus::Success)
        return TextId::UpdateFailed;
    if (!blankedReplyContains(channel, "=OK"))
        return TextId::UpdateFailed;
    owner.setProgressPosition(100);
    return TextId::UpdateSucceeded;
}

// None when every settings command was acknowledged; otherwise how the update
// ends: stoppedResult or TextId::UpdateFailed.
std::optional<int> configureDownload(OperationOwner &owner, CommandChannel &channel, const FirmwareSettings &settings)
{
    const std::pair<QString, QString> commands[] = {
        {QStringLiteral("set dns backup "), settings.firmwareServerHost},
        {QStringLiteral("set ftp port 21"), QString()},
        {QStringLiteral("set ftp dir "), settings.firmwareServerDirectory},
        {QStringLiteral("set ftp user "), settings.firmwareServerUser},
        {QStringLiteral("set ftp pass "), settings.firmwareServerPassword},
        {QStringLiteral("set ftp filename "), settings.firmwareImageName},
    };
    for (const auto &[command, value] : commands) {
        // A value with a line break would smuggle a further command to the
        // module; it is refused as if the module had not acknowledged it.
        if (containsControlCharacter(value)) {
            qCDebug(updateLog) << "not sent, the value holds a control character:" << command.trimmed();
            return TextId::UpdateFailed;
        }
        if (owner.stopRequested(UpdateStep::ChangeModule))
            return stoppedResult;
        const int status = sendSetCommand(channel, command + value);
        if (status != ChannelStatus::SetSendFailed)
            owner.moduleChanged();
        if (status != ChannelStatus::Success) {
            qCDebug(updateLog) << command.trimmed() << "not acknowledged, status" << status;
            return TextId::UpdateFailed;
        }
    }
    return std::nullopt;
}

int downloadImage(OperationOwner &owner, CommandChannel &channel, const FirmwareSettings &settings)
{
    qCDebug(updateLog) << "no stored image: downloading" << settings.firmwareImageName;
    // With an FTP setting empty the module could only fail after minutes of
    // attempts: name the missing setting instead, before any is sent.
    if (!downloadMayStart(settings)) {
        qCDebug(updateLog) << "an FTP setting is empty or could not be read";
        return TextId::ReadFailed;
    }
    if (const std::optional<int> ended = configureDownload(owner, channel, settings))
        return *ended;
    if (owner.stopRequested(UpdateStep::ChangeModule))
        return stoppedResult;
    for (int base = 20; base < 110; base += 30) {
        qCDebug(updateLog) << "download attempt" << (base + 10) / 30;
        // Once a failed receive has closed the connection, each further
        // attempt fails here at once.
        if (channel.sendCommand(QStringLiteral("ftp update")) != ChannelStatus::Success) {
            qCDebug(updateLog) << "\"ftp update\" not sent";
            continue;
        }
        owner.moduleChanged();
        for (const int position : {base - 10, base, base + 10}) {
            pause(timing().downloadStep);
            owner.setProgressPosition(position);
        }
        if (channel.receiveReply(1) != ChannelStatus::Success) {
            qCDebug(updateLog) << "no answer to \"ftp update\"";
            continue;
        }
        if (blankedReplyContains(channel, "UPDATE OK")) {
            owner.setProgressPosition(100);
            return TextId::UpdateSucceeded;
        }
        qCDebug(updateLog) << "the answer holds no \"UPDATE OK\"";
    }
    return TextId::UpdateFailed;
}

// The result message: success, failure, or a download setting missing;
// stoppedResult when a stop was requested before the point of no return.
int installFirmware(OperationOwner &owner, CommandChannel &channel, const FirmwareSettings &settings)
{
    qCDebug(updateLog) << "listing the stored images";
    if (channel.sendCommand(QStringLiteral("ls")) != ChannelStatus::Success)
        return TextId::UpdateFailed;
    pause(timing().listingPause);
    owner.setProgressPosition(10);
    if (channel.receiveReply(1) != ChannelStatus::Success) {
        channel.closeConnection();
        return TextId::UpdateFailed;
    }
    const auto imageNumber = ImageListing::bootImageNumber(ImageListing::listingText(channel.replyBuffer()));
    owner.updatePathChosen(imageNumber ? OperationOwner::UpdatePath::BootImage : OperationOwner::UpdatePath::Download);
    if (!imageNumber)
        return downloadImage(owner, channel, settings);
    return bootStoredImage(owner, channel, *imageNumber);
}

} // namespace

void runFirmwareUpdate(OperationOwner &owner, CommandChannel &channel, const FirmwareSettings &settings)
{
    if (owner.stopRequested(UpdateStep::Start))
        return;
    if (checkInternetAccess(owner, channel, settings) == 0)
        return; // the check has shown its message and closed the connection
    const int result = installFirmware(owner, channel, settings);
    if (result == stoppedResult) {
        qCDebug(updateLog) << "update stopped before the point of no return";
        channel.closeConnection();
        return;
    }
    if (result == TextId::UpdateSucceeded)
        qCDebug(updateLog) << "update succeeded";
    else
        qCDebug(updateLog) << "update failed with text" << result;
    pause(timing().endPause);
    channel.closeConnection();
    if (result == TextId::ReadFailed)
        owner.showSettingsProblem();
    else
        owner.showMessage(result);
}
