// SPDX-License-Identifier: MIT
#include "channel/LedToggle.h"

#include "channel/CommandChannel.h"
#include "channel/DialogTexts.h"
#include "channel/IdentityCheck.h"
#include "channel/Login.h"
#include "channel/OperationOwner.h"
#include "channel/OperationTracker.h"

namespace {
// Runs one short connection that toggles the module's LED, or stops just before the toggle to show
// that it could be done. All three entry points go through toggle(): log in, confirm the MAC
// address if one is expected, send or skip the command, close. The steps are told to life before
// they are taken, and the result pairs the login's status with the outcome, from which each entry
// point returns what its caller needs.
struct Toggle {
    int loginStatus = -1;
    OperationOutcome outcome;
};

Toggle toggle(CommandChannel &channel, const QString &deviceIp, PasswordOwner &passwords, const QString &expectedMac,
              bool blink, OperationTracker &life)
{
    constexpr Operation led = Operation::LedCheck;
    life.stepReached(Step::Connect);
    const LoginOutcome login = logIn(channel, deviceIp, &passwords);
    if (!login.succeeded())
        return {login.status, login.failedOutcome(led)};
    if (!expectedMac.isEmpty()) {
        life.stepReached(Step::Identity);
        const ReasonCode identity = confirmMacAddress(channel, expectedMac);
        // The login status is still 0 here, so only the outcome tells that the module was not the
        // expected one. The check has already closed the connection.
        if (identity != ReasonCode::None)
            return {login.status, OperationOutcome::failed(led, identity, Step::Identity)};
        life.identified(expectedMac);
    }
    // A dry run reports CommandMode as its last step even when the identity check came after it.
    if (!blink) {
        channel.closeConnection();
        return {login.status, OperationOutcome::ok(led, Step::CommandMode)};
    }
    // The module does not answer "lites", and a lost toggle shows only as an
    // LED that does not blink; the result of the send is left alone.
    life.stepReached(Step::Blink);
    channel.sendCommand(QStringLiteral("lites"));
    channel.closeConnection();
    return {login.status, OperationOutcome::ok(led, Step::Blink)};
}
} // namespace

OperationOutcome toggleLedOnce(CommandChannel &channel, const QString &deviceIp, PasswordOwner &passwords,
                               const QString &expectedMac, OperationTracker &life)
{
    return toggle(channel, deviceIp, passwords, expectedMac, true, life).outcome;
}

OperationOutcome reachLedOnce(CommandChannel &channel, const QString &deviceIp, PasswordOwner &passwords,
                              const QString &expectedMac, OperationTracker &life)
{
    return toggle(channel, deviceIp, passwords, expectedMac, false, life).outcome;
}

int toggleLed(CommandChannel &channel, OperationOwner &owner, const QString &deviceIp, OperationOutcome *outcome,
              OperationTracker &life)
{
    // With {} as the expected address the identity check is skipped, so life hears neither
    // Step::Identity nor identified().
    const Toggle toggled = toggle(channel, deviceIp, owner, {}, true, life);
    DialogTexts::show(owner, toggled.outcome);
    if (outcome)
        *outcome = toggled.outcome;
    return toggled.loginStatus;
}
