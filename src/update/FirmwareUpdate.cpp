// SPDX-License-Identifier: MIT
#include "update/FirmwareUpdate.h"

#include "channel/AcknowledgedCommands.h"
#include "channel/ChannelStatus.h"
#include "channel/CommandChannel.h"
#include "channel/ControlCharacter.h"
#include "channel/DialogTexts.h"
#include "channel/Logging.h"
#include "channel/OperationOwner.h"
#include "channel/OutcomeWords.h"
#include "channel/ProtocolTiming.h"
#include "channel/ReplyParsing.h"
#include "update/FirmwareSettings.h"
#include "update/ImageListing.h"
#include "update/InternetAccessCheck.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace {

// The module may put zero bytes in front of its answer: they become blanks, so
// the search runs over the whole buffer up to its always-zero end byte.
bool blankedReplyContains(CommandChannel &channel, const char *marker)
{
    char *bytes = channel.replyBuffer();
    std::replace(bytes, bytes + CommandChannel::ReplyBufferSize, '\0', ' ');
    return replyContains(bytes, marker);
}

// One update, from the listing on: what it learns goes into its outcome.
class Installation {
public:
    Installation(UpdateOwner &updateOwner, CommandChannel &commandChannel, const FirmwareSettings &firmwareSettings)
        : owner(updateOwner), channel(commandChannel), settings(firmwareSettings)
    {
        outcome.operation = Operation::Update;
        outcome.lastStep = Step::Listing;
    }

    OperationOutcome run()
    {
        qCDebug(updateLog) << "listing the stored images";
        if (channel.sendCommand(QStringLiteral("ls")) != ChannelStatus::Success)
            return failed(ReasonCode::UpdateFailed);
        pause(timing().listingPause);
        owner.setProgressPosition(10);
        if (channel.receiveReply(1) != ChannelStatus::Success) {
            channel.closeConnection();
            return failed(ReasonCode::UpdateFailed);
        }
        const auto imageNumber = ImageListing::bootImageNumber(ImageListing::listingText(channel.replyBuffer()));
        outcome.path = imageNumber ? UpdatePath::BootImage : UpdatePath::Download;
        owner.updatePathChosen(*outcome.path);
        if (!imageNumber)
            return downloadImage();
        return bootStoredImage(*imageNumber);
    }

private:
    OperationOutcome failed(ReasonCode reason)
    {
        outcome.result = Result::Failed;
        outcome.reason = reason;
        return outcome;
    }

    OperationOutcome succeeded()
    {
        owner.updateTaken();
        owner.setProgressPosition(100);
        outcome.result = Result::Updated;
        outcome.lastStep = Step::Done;
        return outcome;
    }

    // True when the owner ends the update before the next changing command;
    // the outcome then says why.
    bool stopsBeforeChange()
    {
        switch (owner.stopBefore(UpdateStep::ChangeModule)) {
        case StopCause::None:
            return false;
        case StopCause::DryRun:
            outcome.result = Result::WouldUpdate;
            break;
        case StopCause::Interrupted:
            outcome.result = Result::NotDone;
            outcome.reason = ReasonCode::Interrupted;
            break;
        case StopCause::Deadline:
            outcome.result = Result::NotDone;
            outcome.reason = ReasonCode::Deadline;
            break;
        }
        return true;
    }

    void changed()
    {
        outcome.changed = true;
        owner.moduleChanged();
    }

    OperationOutcome bootStoredImage(const QString &imageNumber)
    {
        qCDebug(updateLog) << "stored image" << imageNumber << "found: making it the boot image";
        outcome.lastStep = Step::Install;
        if (stopsBeforeChange())
            return outcome;
        if (channel.sendCommand(QStringLiteral("boot image ") + imageNumber) != ChannelStatus::Success)
            return failed(ReasonCode::UpdateFailed);
        changed();
        owner.installCommandSent();
        pause(timing().listingPause);
        if (channel.receiveReply(1) != ChannelStatus::Success) {
            owner.installAnswerLost();
            return failed(ReasonCode::UpdateFailed);
        }
        if (!blankedReplyContains(channel, "=OK"))
            return failed(ReasonCode::UpdateFailed);
        return succeeded();
    }

    // True when every settings command was acknowledged; otherwise the
    // outcome says how the update ends.
    bool configureDownload()
    {
        const std::pair<QString, QString> commands[] = {
            {QStringLiteral("set dns backup "), settings.firmwareServerHost},
            {QStringLiteral("set ftp port 21"), QString()},
            {QStringLiteral("set ftp dir "), settings.firmwareServerDirectory},
            {QStringLiteral("set ftp user "), settings.firmwareServerUser},
            {QStringLiteral("set ftp pass "), settings.firmwareServerPassword},
            {QStringLiteral("set ftp filename "), settings.firmwareImageName},
        };
        outcome.lastStep = Step::Settings;
        for (const auto &[command, value] : commands) {
            // A value with a line break would smuggle a further command to the
            // module; it is refused as if the module had not acknowledged it.
            if (containsControlCharacter(value)) {
                qCDebug(updateLog) << "not sent, the value holds a control character:" << command.trimmed();
                failed(ReasonCode::UpdateFailed);
                return false;
            }
            if (stopsBeforeChange())
                return false;
            const int status = sendSetCommand(channel, command + value);
            if (status != ChannelStatus::SetSendFailed)
                changed();
            if (status != ChannelStatus::Success) {
                qCDebug(updateLog) << command.trimmed() << "not acknowledged, status" << status;
                failed(ReasonCode::UpdateFailed);
                return false;
            }
        }
        return true;
    }

    OperationOutcome downloadImage()
    {
        qCDebug(updateLog) << "no stored image: downloading" << settings.firmwareImageName;
        // With an FTP setting empty the module could only fail after minutes of
        // attempts: name the missing setting instead, before any is sent.
        if (!downloadMayStart(settings)) {
            qCDebug(updateLog) << "an FTP setting is empty or could not be read";
            return failed(ReasonCode::Settings);
        }
        if (!configureDownload())
            return outcome;
        outcome.lastStep = Step::Install;
        if (stopsBeforeChange())
            return outcome;
        for (int base = 20; base < 110; base += 30) {
            qCDebug(updateLog) << "download attempt" << (base + 10) / 30;
            // Once a failed receive has closed the connection, each further
            // attempt fails here at once.
            if (channel.sendCommand(QStringLiteral("ftp update")) != ChannelStatus::Success) {
                qCDebug(updateLog) << "\"ftp update\" not sent";
                continue;
            }
            changed();
            owner.installCommandSent();
            for (const int position : {base - 10, base, base + 10}) {
                pause(timing().downloadStep);
                owner.setProgressPosition(position);
            }
            if (channel.receiveReply(1) != ChannelStatus::Success) {
                qCDebug(updateLog) << "no answer to \"ftp update\"";
                owner.installAnswerLost();
                continue;
            }
            if (blankedReplyContains(channel, "UPDATE OK"))
                return succeeded();
            qCDebug(updateLog) << "the answer holds no \"UPDATE OK\"";
        }
        return failed(ReasonCode::UpdateFailed);
    }

    UpdateOwner &owner;
    CommandChannel &channel;
    const FirmwareSettings &settings;
    OperationOutcome outcome;
};

// How an update ends that its owner stopped before it started.
OperationOutcome stoppedAtStart(StopCause cause)
{
    OperationOutcome outcome;
    outcome.operation = Operation::Update;
    outcome.result = Result::NotDone;
    outcome.reason = cause == StopCause::Deadline ? ReasonCode::Deadline : ReasonCode::Interrupted;
    return outcome;
}

} // namespace

OperationOutcome updateFirmware(UpdateOwner &owner, CommandChannel &channel, const FirmwareSettings &settings)
{
    if (const StopCause cause = owner.stopBefore(UpdateStep::Start); cause != StopCause::None)
        return stoppedAtStart(cause);
    if (const std::optional<OperationOutcome> refused = internetAccessRefusal(owner, channel, settings))
        return *refused; // the connection is closed
    const OperationOutcome outcome = Installation(owner, channel, settings).run();
    if (outcome.result == Result::WouldUpdate || outcome.result == Result::NotDone) {
        qCDebug(updateLog) << "update stopped before the point of no return";
        channel.closeConnection();
        return outcome;
    }
    if (outcome.result == Result::Updated)
        qCDebug(updateLog) << "update succeeded";
    else
        qCDebug(updateLog) << "update failed:" << qUtf8Printable(OutcomeWords::of(outcome.reason));
    pause(timing().endPause);
    channel.closeConnection();
    return outcome;
}

OperationOutcome runFirmwareUpdate(OperationOwner &owner, CommandChannel &channel, const FirmwareSettings &settings)
{
    const OperationOutcome outcome = updateFirmware(owner, channel, settings);
    DialogTexts::show(owner, outcome);
    return outcome;
}
