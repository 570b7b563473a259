// SPDX-License-Identifier: MIT
#include "discovery/DeviceScan.h"

#include "channel/AcknowledgedCommands.h"
#include "channel/ChannelStatus.h"
#include "channel/CommandChannel.h"
#include "channel/DialogTexts.h"
#include "channel/IdentityCheck.h"
#include "channel/Login.h"
#include "channel/MacReply.h"
#include "channel/OperationOwner.h"
#include "channel/ProtocolTiming.h"
#include "channel/ReplyParsing.h"
#include "discovery/AnnouncementListener.h"
#include "discovery/DeviceName.h"
#include "discovery/MacAddressLookup.h"

#include <clocale>
#include <mutex>
#include <optional>

namespace {
// With the hardware-mode bit set, this firmware runs the module in ad-hoc mode
// and newer ones as an access point. It is the same text as the one updatable
// version (VersionGate.h) but a different fact: one says how to read the I/O
// bit, the other which firmware may be replaced; they need not change together.
const QString adHocFirmware = QStringLiteral("2.38.3");

// The process keeps the user's locale from the first scan that hears a device on.
void adoptUserLocaleOnce()
{
    static std::once_flag adopted;
    std::call_once(adopted, [] { std::setlocale(LC_ALL, ""); });
}

// Sends a query, pauses and waits for its reply in the channel's buffer.
bool exchange(CommandChannel &channel, const QString &command)
{
    if (channel.sendCommand(command) != ChannelStatus::Success)
        return false;
    pause(timing().commandPause);
    return channel.receiveReply(1) == ChannelStatus::Success;
}

// Unknown when the wireless mode cannot be read.
AccessMode wirelessAccessMode(CommandChannel &channel)
{
    if (!exchange(channel, QStringLiteral("get wlan")))
        return AccessMode::Unknown;
    const QString join = findReplyLine(QString::fromLocal8Bit(channel.replyText()), QStringLiteral("Join"));
    if (join == u"4")
        return AccessMode::AdHoc;
    if (join == u"7")
        return AccessMode::AccessPoint;
    return AccessMode::Infrastructure;
}

AccessMode accessMode(CommandChannel &channel, const QString &announcedVersion)
{
    switch (queryIoState(channel)) {
    case ChannelStatus::IoBitSet:
        return announcedVersion == adHocFirmware ? AccessMode::AdHoc : AccessMode::AccessPoint;
    case ChannelStatus::IoBitClear:
        return wirelessAccessMode(channel);
    default:
        return AccessMode::Unknown;
    }
}

// The device's row: the access mode as the list shows it, and as found.
DeviceEntry listRow(const QString &name, const AnnouncedDevice &device, AccessMode mode)
{
    return DeviceEntry{name, device.ipAddress, accessModeText(mode), device.version, mode};
}

// A device in command mode: its name from "get mac", then its access mode.
// No row when the MAC address cannot be asked for.
void queryDevice(CommandChannel &channel, const AnnouncedDevice &device, DeviceQueryResult &result)
{
    const std::optional<QByteArray> address = askMacAddress(channel);
    if (!address)
        return;

    result.macAddress = QString::fromLocal8Bit(*address);
    result.macFromModule = true;
    result.accessMode = accessMode(channel, device.version);
    result.entry = listRow(deviceNameFromMacSuffix(macSuffix(*address)), device, result.accessMode);
}
} // namespace

void scanDevices(OperationOwner &owner, CommandChannel &channel, const QueriedDevice &queried)
{
    scanDevices(owner, channel, MacAddressLookup(), queried);
}

void scanDevices(OperationOwner &owner, CommandChannel &channel, const MacAddressLookup &macLookup,
                 const QueriedDevice &queried)
{
    owner.deleteAllDevices();
    owner.clearSelectedDeviceName();
    owner.setDevicePassword({});

    const AnnouncementTable announced = listenForAnnouncements();
    if (announced.isEmpty())
        return;
    adoptUserLocaleOnce();

    DeviceTable rows;
    for (const AnnouncedDevice &device : announced) {
        const DeviceQueryResult result = queryAnnouncedDevice(channel, device, macLookup);
        DialogTexts::show(owner, result.outcome);
        if (queried)
            queried(device, result);
        if (result.entry)
            rows.append(*result.entry);
    }
    if (!rows.isEmpty())
        owner.fillDeviceList(rows);
}

DeviceQueryResult queryAnnouncedDevice(CommandChannel &channel, const AnnouncedDevice &device,
                                       const MacAddressLookup &macLookup)
{
    DeviceQueryResult result;
    const LoginOutcome login = logIn(channel, device.ipAddress, nullptr);
    result.login = login.status;
    result.outcome = login.failedOutcome(Operation::Query);
    if (login.status == ChannelStatus::PasswordRequired) {
        // A module that asks for a password has answered: its name comes from the neighbour table.
        result.outcome = OperationOutcome::ok(Operation::Query, login.lastStep);
        result.accessMode = AccessMode::PasswordLocked;
        if (const std::optional<QString> address = macLookup.lookUpMacAddress(device.ipAddress)) {
            result.macAddress = *address;
            result.entry = listRow(deviceNameFromMacSuffix(address->right(2)), device, result.accessMode);
        }
    } else if (login.succeeded()) {
        queryDevice(channel, device, result);
        channel.closeConnection();
        result.outcome = result.entry ? OperationOutcome::ok(Operation::Query)
                                      : OperationOutcome::failed(Operation::Query, ReasonCode::NoMac, Step::CommandMode);
    }
    return result;
}
