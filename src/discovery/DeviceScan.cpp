// SPDX-License-Identifier: MIT
#include "discovery/DeviceScan.h"

#include "channel/AcknowledgedCommands.h"
#include "channel/ChannelStatus.h"
#include "channel/CommandChannel.h"
#include "channel/Login.h"
#include "channel/OperationOwner.h"
#include "channel/ProtocolTiming.h"
#include "channel/ReplyParsing.h"
#include "discovery/AnnouncementListener.h"
#include "discovery/MacAddressLookup.h"
#include "discovery/MacReply.h"
#include "channel/TextTable.h"

#include <clocale>
#include <mutex>
#include <optional>

namespace {
const QString deviceNamePrefix = QStringLiteral("Wifly-GSX-");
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

// Empty when the wireless mode cannot be read.
QString wirelessAccessMode(CommandChannel &channel)
{
    if (!exchange(channel, QStringLiteral("get wlan")))
        return {};
    const QString join = findReplyLine(QString::fromLocal8Bit(channel.replyText()), QStringLiteral("Join"));
    if (join == u"4")
        return loadText(TextId::AdHoc);
    if (join == u"7")
        return loadText(TextId::AccessPoint);
    return loadText(TextId::Infrastructure);
}

QString accessMode(CommandChannel &channel, const QString &announcedVersion)
{
    switch (queryIoState(channel)) {
    case ChannelStatus::IoBitSet:
        return loadText(announcedVersion == adHocFirmware ? TextId::AdHoc : TextId::AccessPoint);
    case ChannelStatus::IoBitClear:
        return wirelessAccessMode(channel);
    default:
        return {};
    }
}

// A device in command mode: its name from "get mac", then its access mode.
// No row when the MAC address cannot be asked for.
void queryDevice(CommandChannel &channel, const AnnouncedDevice &device, DeviceQueryResult &result)
{
    if (!exchange(channel, QStringLiteral("get mac")))
        return;
    const std::optional<QByteArray> address = parseMacReply(channel.replyText());
    if (!address)
        return;

    result.macAddress = QString::fromLocal8Bit(*address);
    DeviceEntry entry{deviceNamePrefix + macSuffix(*address), device.ipAddress, {}, device.version};
    entry.accessMode = accessMode(channel, device.version);
    result.entry = entry;
}
} // namespace

void scanDevices(OperationOwner &owner, CommandChannel &channel)
{
    scanDevices(owner, channel, MacAddressLookup());
}

void scanDevices(OperationOwner &owner, CommandChannel &channel, const MacAddressLookup &macLookup)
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
        if (const std::optional<DeviceEntry> entry = queryAnnouncedDevice(channel, owner, device, macLookup).entry)
            rows.append(*entry);
    }
    if (!rows.isEmpty())
        owner.fillDeviceList(rows);
}

DeviceQueryResult queryAnnouncedDevice(CommandChannel &channel, OperationOwner &owner,
                                       const AnnouncedDevice &device, const MacAddressLookup &macLookup)
{
    DeviceQueryResult result;
    result.login = enterCommandMode(channel, owner, device.ipAddress, 1);
    if (result.login == ChannelStatus::PasswordRequired) {
        if (const std::optional<QString> address = macLookup.lookUpMacAddress(device.ipAddress)) {
            result.macAddress = *address;
            result.entry = DeviceEntry{deviceNamePrefix + address->right(2), device.ipAddress,
                                       loadText(TextId::PassLocked), device.version};
        }
    } else if (result.login == ChannelStatus::Success) {
        queryDevice(channel, device, result);
        channel.closeConnection();
    }
    return result;
}
