// SPDX-License-Identifier: MIT
#include "update/FirmwareUpdate.h"

#include "channel/AcknowledgedCommands.h"
#include "channel/ChannelStatus.h"
#include "channel/CommandChannel.h"
#include "channel/ControlCharacter.h"
#include "channel/DialogTexts.h"
#include "channel/Logging.h"
#include "channel/OperationOwner.h"
#include "channel/OperationTracker.h"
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
    Installation(UpdateOwner &updateOwner, CommandChannel &commandChannel, const FirmwareSettings &firmwareSettings,
                 OperationTracker &operationLife)
        : owner(updateOwner), channel(commandChannel), settings(firmwareSettings), life(operationLife)
    {
    }

    OperationOutcome run()
    {
        qCDebug(updateLog) << "listing the stored images";
        reach(Step::Listing);
        if (channel.sendCommand(QStringLiteral("ls")) != ChannelStatus::Success)
            return failed(ReasonCode::UpdateFailed);
        pause(timing().listingPause);
        advance(10);
        if (channel.receiveReply(1) != ChannelStatus::Success) {
            channel.closeConnection();
            return failed(ReasonCode::UpdateFailed);
        }
        const auto imageNumber = ImageListing::bootImageNumber(ImageListing::listingText(channel.replyBuffer()));
        path = imageNumber ? UpdatePath::BootImage : UpdatePath::Download;
        life.pathChosen(*path);
        if (!imageNumber)
            return downloadImage();
        return bootStoredImage(*imageNumber);
    }

private:
    void reach(Step step)
    {
        lastStep = step;
        life.stepReached(step);
    }

    // The dialog's bar and whoever tracks the update move together.
    void advance(int position)
    {
        owner.setProgressPosition(position);
        life.progressed(position);
    }

    OperationOutcome withWhatWasLearnt(const OperationOutcome &outcome) const
    {
        return outcome.withWhatWasLearnt(path, changed);
    }

    OperationOutcome failed(ReasonCode reason) const
    {
        return withWhatWasLearnt(OperationOutcome::failed(Operation::Update, reason, lastStep));
    }

    OperationOutcome succeeded()
    {
        life.updateTaken();
        advance(100);
        return OperationOutcome::updated(*path);
    }

    // The owner's stop point before each changing command, and before the
    // first one the record that the module is about to change. Ends the
    // update there with why, or none to go on.
    std::optional<OperationOutcome> stopBeforeChange()
    {
        StopCause cause = owner.stopBefore(UpdateStep::ChangeModule);
        if (cause == StopCause::None && !changed && !life.aboutToChange())
            cause = StopCause::NotRecorded;
        if (cause == StopCause::None)
            return std::nullopt;
        return withWhatWasLearnt(OperationOutcome::stopped(Operation::Update, cause, lastStep));
    }

    void moduleTookAChange()
    {
        changed = true;
    }

    OperationOutcome bootStoredImage(const QString &imageNumber)
    {
        qCDebug(updateLog) << "stored image" << imageNumber << "found: making it the boot image";
        reach(Step::Install);
        if (std::optional<OperationOutcome> stopped = stopBeforeChange())
            return *stopped;
        if (channel.sendCommand(QStringLiteral("boot image ") + imageNumber) != ChannelStatus::Success)
            return failed(ReasonCode::UpdateFailed);
        moduleTookAChange();
        life.installRequested(1);
        pause(timing().listingPause);
        if (channel.receiveReply(1) != ChannelStatus::Success) {
            life.answerLost();
            return failed(ReasonCode::UpdateFailed);
        }
        if (!blankedReplyContains(channel, "=OK"))
            return failed(ReasonCode::UpdateFailed);
        return succeeded();
    }

    // None when every settings command was acknowledged; otherwise how the update ends.
    std::optional<OperationOutcome> configureDownload()
    {
        const std::pair<QString, QString> commands[] = {
            {QStringLiteral("set dns backup "), settings.firmwareServerHost},
            {QStringLiteral("set ftp port 21"), QString()},
            {QStringLiteral("set ftp dir "), settings.firmwareServerDirectory},
            {QStringLiteral("set ftp user "), settings.firmwareServerUser},
            {QStringLiteral("set ftp pass "), settings.firmwareServerPassword},
            {QStringLiteral("set ftp filename "), settings.firmwareImageName},
        };
        reach(Step::Settings);
        for (const auto &[command, value] : commands) {
            // A value with a line break would smuggle a further command to the
            // module; it is refused as if the module had not acknowledged it.
            if (containsControlCharacter(value)) {
                qCDebug(updateLog) << "not sent, the value holds a control character:" << command.trimmed();
                return failed(ReasonCode::UpdateFailed);
            }
            if (std::optional<OperationOutcome> stopped = stopBeforeChange())
                return stopped;
            const int status = sendSetCommand(channel, command + value);
            if (status != ChannelStatus::SetSendFailed)
                moduleTookAChange();
            if (status != ChannelStatus::Success) {
                qCDebug(updateLog) << command.trimmed() << "not acknowledged, status" << status;
                return failed(ReasonCode::UpdateFailed);
            }
        }
        return std::nullopt;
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
        if (std::optional<OperationOutcome> ended = configureDownload())
            return *ended;
        reach(Step::Install);
        if (std::optional<OperationOutcome> stopped = stopBeforeChange())
            return *stopped;
        for (int base = 20; base < 110; base += 30) {
            const int attempt = (base + 10) / 30;
            qCDebug(updateLog) << "download attempt" << attempt;
            // Once a failed receive has closed the connection, each further
            // attempt fails here at once.
            if (channel.sendCommand(QStringLiteral("ftp update")) != ChannelStatus::Success) {
                qCDebug(updateLog) << "\"ftp update\" not sent";
                continue;
            }
            moduleTookAChange();
            life.installRequested(attempt);
            for (const int position : {base - 10, base, base + 10}) {
                pause(timing().downloadStep);
                advance(position);
            }
            if (channel.receiveReply(1) != ChannelStatus::Success) {
                qCDebug(updateLog) << "no answer to \"ftp update\"";
                life.answerLost();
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
    OperationTracker &life;
    Step lastStep = Step::Listing;
    std::optional<UpdatePath> path; // known once the listing was read
    bool changed = false;           // the module took a command that changes it
};

} // namespace

OperationOutcome updateFirmware(UpdateOwner &owner, CommandChannel &channel, const FirmwareSettings &settings,
                                OperationTracker &life)
{
    if (const StopCause cause = owner.stopBefore(UpdateStep::Start); cause != StopCause::None)
        return OperationOutcome::stopped(Operation::Update, cause, Step::None);
    if (const std::optional<OperationOutcome> refused = internetAccessRefusal(owner, channel, settings, life))
        return *refused; // the connection is closed
    const OperationOutcome outcome = Installation(owner, channel, settings, life).run();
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

OperationOutcome runFirmwareUpdate(OperationOwner &owner, CommandChannel &channel, const FirmwareSettings &settings,
                                   OperationTracker &life)
{
    const OperationOutcome outcome = updateFirmware(owner, channel, settings, life);
    DialogTexts::show(owner, outcome);
    return outcome;
}
