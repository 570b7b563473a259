// SPDX-License-Identifier: MIT
#include "DeviceSimulator.h"

#include "SimObservations.h"
#include "SimulatorLoop.h"

// Joins the loop that plays the modules with the observations the accessors read. observed is
// declared first because loop is constructed from it, and is therefore destroyed last. start()
// ends any earlier run before setting up a new one, and the destructor stops the loop while both
// members still exist.
struct DeviceSimulator::Impl {
    SimObservations observed;
    SimulatorLoop loop{observed};
};

DeviceSimulator::DeviceSimulator() : d(std::make_unique<Impl>()) {}

DeviceSimulator::~DeviceSimulator()
{
    stop();
}

bool DeviceSimulator::start(const QList<SimulatedDevice> &devices, quint16 commandPort,
                            quint16 announcementPort, QString *error)
{
    stop();
    QStringList ips;
    for (const SimulatedDevice &device : devices)
        ips.append(device.ip);
    // Done between stopping the old loop and starting the new one, so that the counts of two runs
    // never mix.
    d->observed.reset(ips);
    QString reason;
    // The reason goes through a local because error may be null.
    const bool started = d->loop.start(devices, commandPort, announcementPort, &reason);
    if (error)
        *error = reason;
    return started;
}

void DeviceSimulator::stop()
{
    d->loop.stop();
}

quint16 DeviceSimulator::commandPort() const
{
    return d->loop.commandPort();
}

QStringList DeviceSimulator::commands(const QString &ip) const
{
    return d->observed.record(ip).commands;
}

QByteArray DeviceSimulator::receivedBytes(const QString &ip) const
{
    return d->observed.record(ip).receivedBytes;
}

int DeviceSimulator::connections(const QString &ip) const
{
    return d->observed.record(ip).connections;
}

int DeviceSimulator::ledToggles(const QString &ip) const
{
    return d->observed.record(ip).ledToggles;
}

bool DeviceSimulator::ledBlinking(const QString &ip) const
{
    return d->observed.record(ip).ledBlinking;
}

void DeviceSimulator::setLogger(std::function<void(const QString &)> logger)
{
    d->observed.setLogger(std::move(logger));
}
