// SPDX-License-Identifier: MIT
#include "update/InternetAccessCheck.h"

#include "channel/ChannelStatus.h"
#include "channel/CommandChannel.h"
#include "channel/ControlCharacter.h"
#include "channel/IdentityCheck.h"
#include "channel/Logging.h"
#include "channel/Login.h"
#include "channel/OperationTracker.h"
#include "channel/ProtocolTiming.h"
#include "channel/ReplyParsing.h"
#include "channel/UpdateOwner.h"
#include "update/FirmwareSettings.h"

namespace {
// Decides whether an update may go on to the module's stored images. Access mode and settings are
// judged first, without traffic; then login, the identity check and a ping sent by the module
// itself share one connection. A stage runs only when those before it passed, and life hears of it
// before it begins. An empty result means go on, with the connection left open for the caller's
// next command, while an outcome ends the update.
constexpr Operation update = Operation::Update;
} // namespace

std::optional<OperationOutcome> internetAccessRefusal(UpdateOwner &owner, CommandChannel &channel,
                                                      const FirmwareSettings &settings, OperationTracker &life)
{
    qCDebug(updateLog) << "internet access check of" << owner.updateDeviceIp();
    const ReasonCode refusal = refusalWithoutConnection(owner, settings);
    if (refusal == ReasonCode::AdHoc) {
        qCDebug(updateLog) << "refused: the device runs in ad-hoc mode";
        return OperationOutcome::refused(update, ReasonCode::AdHoc);
    }
    if (refusal == ReasonCode::Settings) {
        qCDebug(updateLog) << "refused: the settings cannot be read or name no reachability host";
        // Counts as a failure, where ad-hoc mode is a refusal. Step::None, because nothing has
        // been reached yet.
        return OperationOutcome::failed(update, ReasonCode::Settings, Step::None);
    }
    life.stepReached(Step::Connect);
    const LoginOutcome login = logIn(channel, owner.updateDeviceIp(), &owner);
    if (!login.succeeded()) {
        qCDebug(updateLog) << "login failed with status" << login.status;
        return login.failedOutcome(Operation::Update);
    }
    // An owner that expects no particular address can still ask to learn the module's; mac then
    // goes to identifyModule empty. When neither applies, the identity step is skipped.
    if (const QString mac = owner.expectedMacAddress(); !mac.isEmpty() || owner.wantsMacAddress()) {
        life.stepReached(Step::Identity);
        const ModuleIdentity identity = identifyModule(channel, mac);
        if (identity.reason == ReasonCode::NotFound)
            return OperationOutcome::notFound(update, Step::Identity);
        if (identity.reason != ReasonCode::None)
            return OperationOutcome::failed(update, identity.reason, Step::Identity);
        // Told before the owner decides, so the tracker knows the address even of a module that is
        // kept back.
        life.identified(identity.macAddress);
        // The owner can still end the update here, now that the module is known. Nothing has
        // failed on the connection, so it is still open and has to be closed.
        if (std::optional<OperationOutcome> keptBack = owner.identifiedAs(identity.macAddress)) {
            qCDebug(updateLog) << "the module is not to be updated:" << identity.macAddress;
            channel.closeConnection();
            return keptBack->atStep(Step::Identity);
        }
    }
    life.stepReached(Step::InternetCheck);
    // A host holding a line break would end the ping line early and pass the
    // rest to the module as a command of its own: treat it as a failed send.
    if (containsControlCharacter(settings.reachabilityHost)
        || channel.sendCommand(QStringLiteral("ping ") + settings.reachabilityHost) != ChannelStatus::Success) {
        // Reached in two ways: with a control character in the host the || skips sendCommand
        // altogether, otherwise the send itself failed.
        qCDebug(updateLog) << "the ping command was not sent";
        channel.closeConnection();
        return OperationOutcome::failed(update, ReasonCode::NoAnswer, Step::InternetCheck);
    }
    // Gives the module time to run its ping before the reply is read.
    pause(timing().pingAnswerPause);
    if (channel.receiveReply(1) != ChannelStatus::Success) {
        qCDebug(updateLog) << "no answer to the ping command";
        return OperationOutcome::failed(update, ReasonCode::NoAnswer, Step::InternetCheck);
    }
    // An answer without this text, such as an error message, counts as no internet access.
    if (replyContains(channel.replyBuffer(), "reply from")) {
        qCDebug(updateLog) << "the device reaches the internet";
        return std::nullopt;
    }
    qCDebug(updateLog) << "the device does not reach the internet";
    // updateFirmware passes a refusal on without closing anything, so the connection must be
    // closed here.
    channel.closeConnection();
    return OperationOutcome::refused(update, ReasonCode::NoInternet, Step::InternetCheck);
}

// Ad-hoc mode is tested first: a device in that mode is reported as AdHoc even when the settings
// are unusable too.
ReasonCode refusalWithoutConnection(const UpdateOwner &owner, const FirmwareSettings &settings)
{
    if (owner.updateAccessModeValue() == AccessMode::AdHoc)
        return ReasonCode::AdHoc;
    // No host to ping, or a settings file or key that could not be read: say
    // so before any device is touched, rather than fail later at the module.
    if (!updateMayStart(settings))
        return ReasonCode::Settings;
    return ReasonCode::None;
}
