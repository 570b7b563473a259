// SPDX-License-Identifier: MIT
#include "update/InternetAccessCheck.h"

#include "channel/ChannelStatus.h"
#include "channel/CommandChannel.h"
#include "channel/ControlCharacter.h"
#include "channel/IdentityCheck.h"
#include "channel/Logging.h"
#include "channel/Login.h"
#include "channel/ProtocolTiming.h"
#include "channel/ReplyParsing.h"
#include "channel/UpdateOwner.h"
#include "update/FirmwareSettings.h"

namespace {
OperationOutcome ended(Result result, ReasonCode reason, Step step)
{
    OperationOutcome outcome;
    outcome.operation = Operation::Update;
    outcome.result = result;
    outcome.reason = reason;
    outcome.lastStep = step;
    return outcome;
}
} // namespace

std::optional<OperationOutcome> internetAccessRefusal(UpdateOwner &owner, CommandChannel &channel,
                                                      const FirmwareSettings &settings)
{
    qCDebug(updateLog) << "internet access check of" << owner.updateDeviceIp();
    const ReasonCode refusal = refusalWithoutConnection(owner, settings);
    if (refusal == ReasonCode::AdHoc) {
        qCDebug(updateLog) << "refused: the device runs in ad-hoc mode";
        return ended(Result::Refused, ReasonCode::AdHoc, Step::None);
    }
    if (refusal == ReasonCode::Settings) {
        qCDebug(updateLog) << "refused: the settings cannot be read or name no reachability host";
        return ended(Result::Failed, ReasonCode::Settings, Step::None);
    }
    const LoginOutcome login = logIn(channel, owner.updateDeviceIp(), &owner);
    if (!login.succeeded()) {
        qCDebug(updateLog) << "login failed with status" << login.status;
        return login.failedOutcome(Operation::Update);
    }
    if (const QString mac = owner.expectedMacAddress(); !mac.isEmpty() || owner.wantsMacAddress()) {
        const ModuleIdentity identity = identifyModule(channel, mac);
        if (identity.reason != ReasonCode::None)
            return ended(identity.reason == ReasonCode::NotFound ? Result::NotFound : Result::Failed, identity.reason,
                         Step::Identity);
        if (std::optional<OperationOutcome> keptBack = owner.identifiedAs(identity.macAddress)) {
            qCDebug(updateLog) << "the module is not to be updated:" << identity.macAddress;
            channel.closeConnection();
            keptBack->lastStep = Step::Identity;
            return keptBack;
        }
    }
    // A host holding a line break would end the ping line early and pass the
    // rest to the module as a command of its own: treat it as a failed send.
    if (containsControlCharacter(settings.reachabilityHost)
        || channel.sendCommand(QStringLiteral("ping ") + settings.reachabilityHost) != ChannelStatus::Success) {
        qCDebug(updateLog) << "the ping command was not sent";
        channel.closeConnection();
        return ended(Result::Failed, ReasonCode::NoAnswer, Step::InternetCheck);
    }
    pause(timing().pingAnswerPause);
    if (channel.receiveReply(1) != ChannelStatus::Success) {
        qCDebug(updateLog) << "no answer to the ping command";
        return ended(Result::Failed, ReasonCode::NoAnswer, Step::InternetCheck);
    }
    if (replyContains(channel.replyBuffer(), "reply from")) {
        qCDebug(updateLog) << "the device reaches the internet";
        return std::nullopt;
    }
    qCDebug(updateLog) << "the device does not reach the internet";
    channel.closeConnection();
    return ended(Result::Refused, ReasonCode::NoInternet, Step::InternetCheck);
}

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
