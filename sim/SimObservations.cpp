// SPDX-License-Identifier: MIT
#include "SimObservations.h"

// Keeps one record per device address under one mutex and hands log lines to a replaceable sink
// under another, so a slow sink does not hold up the recording. Readers get a copy of a record,
// and an empty one for an unknown address, while the writers create a missing entry. The sink runs
// with its lock held, so it must not call log() or setLogger() itself.
void SimObservations::reset(const QStringList &ips)
{
    std::lock_guard lock(mutex);
    records.clear();
    for (const QString &ip : ips)
        records.insert(ip, Record{});
}

SimObservations::Record SimObservations::record(const QString &ip) const
{
    std::lock_guard lock(mutex);
    return records.value(ip);
}

void SimObservations::addConnection(const QString &ip)
{
    std::lock_guard lock(mutex);
    ++records[ip].connections;
}

void SimObservations::addBytes(const QString &ip, const QByteArray &bytes)
{
    std::lock_guard lock(mutex);
    records[ip].receivedBytes += bytes;
}

void SimObservations::addCommand(const QString &ip, const QString &line)
{
    std::lock_guard lock(mutex);
    records[ip].commands.append(line);
}

// Both values change under one lock, so a reader sees them agree: after three toggles of a fresh
// record the LED blinks, after four it does not.
void SimObservations::toggleLed(const QString &ip)
{
    std::lock_guard lock(mutex);
    Record &entry = records[ip];
    ++entry.ledToggles;
    entry.ledBlinking = !entry.ledBlinking;
}

void SimObservations::setLogger(std::function<void(const QString &)> sink)
{
    std::lock_guard lock(loggerMutex);
    logger = std::move(sink);
}

void SimObservations::log(const QString &line) const
{
    // Held while the sink runs, so that a logger replaced meanwhile is never
    // called after setLogger returned.
    std::lock_guard lock(loggerMutex);
    if (logger)
        logger(line);
}
