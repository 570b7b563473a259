/*
 * Plays the dialog's part for a device operation: it answers from stored values and records what
 * the operation reports. Calls from the operation write the password, the rows, the lists and the
 * dialog count under one mutex, and the const readers return copies made under the same mutex, so
 * one thread can read while another runs the operation. The update address and access mode are set
 * only by the constructor and are read without the lock.
 */
#include "BenchOwner.h"

#include <utility>

BenchOwner::BenchOwner(QString updateIp, QString updateMode)
    : ip(std::move(updateIp)), accessMode(std::move(updateMode))
{
}

QString BenchOwner::devicePassword() const
{
    const std::lock_guard lock(guard);
    return password;
}

void BenchOwner::setDevicePassword(const QString &value)
{
    const std::lock_guard lock(guard);
    password = value;
}

void BenchOwner::runPasswordDialog()
{
    // The benchmarked modules ask for no password; a dialog would be a fault.
    const std::lock_guard lock(guard);
    // Only counted: the password stays as it was and the call returns at once.
    ++dialogs;
}

void BenchOwner::showMessage(int textNumber)
{
    const std::lock_guard lock(guard);
    shownMessages.append(textNumber);
}

void BenchOwner::setWaitTexts(const QString &, const QString &) {}

void BenchOwner::setShowProgress(int) {}

void BenchOwner::postUserMessage(int message)
{
    const std::lock_guard lock(guard);
    postedMessages.append(message);
}

void BenchOwner::setProgressPosition(int position)
{
    const std::lock_guard lock(guard);
    positions.append(position);
}

void BenchOwner::deleteAllDevices()
{
    const std::lock_guard lock(guard);
    // Only the rows go; messages, progress and posted messages keep adding up for the life of the
    // object.
    list.clear();
}

void BenchOwner::fillDeviceList(const DeviceTable &entries)
{
    const std::lock_guard lock(guard);
    // Appends, so the rows of several calls add up until deleteAllDevices() empties the list.
    list += entries;
}

void BenchOwner::clearSelectedDeviceName() {}

QString BenchOwner::updateDeviceIp() const
{
    return ip;
}

QString BenchOwner::updateAccessMode() const
{
    return accessMode;
}

DeviceTable BenchOwner::rows() const
{
    const std::lock_guard lock(guard);
    return list;
}

QList<int> BenchOwner::messages() const
{
    const std::lock_guard lock(guard);
    return shownMessages;
}

QList<int> BenchOwner::progress() const
{
    const std::lock_guard lock(guard);
    return positions;
}

QList<int> BenchOwner::posted() const
{
    const std::lock_guard lock(guard);
    return postedMessages;
}

int BenchOwner::passwordDialogs() const
{
    const std::lock_guard lock(guard);
    return dialogs;
}
