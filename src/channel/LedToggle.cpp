// SPDX-License-Identifier: MIT
#include "channel/LedToggle.h"

#include "channel/CommandChannel.h"
#include "channel/DialogTexts.h"
#include "channel/IdentityCheck.h"
#include "channel/Login.h"
#include "channel/OperationOwner.h"

namespace {
struct Toggle {
    int loginStatus = -1;
    OperationOutcome outcome;
};

Toggle toggle(CommandChannel &channel, const QString &deviceIp, PasswordOwner &passwords, const QString &expectedMac)
{
    const LoginOutcome login = logIn(channel, deviceIp, &passwords);
    if (!login.succeeded())
        return {login.status, login.failedOutcome(Operation::LedCheck)};
    Toggle done{login.status, {}};
    OperationOutcome &outcome = done.outcome;
    outcome.operation = Operation::LedCheck;
    if (!expectedMac.isEmpty()) {
        outcome.reason = confirmMacAddress(channel, expectedMac);
        if (outcome.reason != ReasonCode::None) {
            outcome.result = Result::Failed;
            outcome.lastStep = Step::Identity;
            return done;
        }
    }
    // The module does not answer "lites", and a lost toggle shows only as an
    // LED that does not blink; the result of the send is left alone.
    channel.sendCommand(QStringLiteral("lites"));
    channel.closeConnection();
    outcome.result = Result::Ok;
    outcome.lastStep = Step::Blink;
    return done;
}
} // namespace

OperationOutcome toggleLedOnce(CommandChannel &channel, const QString &deviceIp, PasswordOwner &passwords,
                               const QString &expectedMac)
{
    return toggle(channel, deviceIp, passwords, expectedMac).outcome;
}

int toggleLed(CommandChannel &channel, OperationOwner &owner, const QString &deviceIp, OperationOutcome *outcome)
{
    const Toggle toggled = toggle(channel, deviceIp, owner, {});
    DialogTexts::show(owner, toggled.outcome);
    if (outcome)
        *outcome = toggled.outcome;
    return toggled.loginStatus;
}
