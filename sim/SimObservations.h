// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>

// What the simulated modules saw and did, per device address, readable from
// any thread while the simulator runs; also the exchange log's sink.
class SimObservations {
public:
    struct Record {
        QStringList commands;
        QByteArray receivedBytes;
        int connections = 0;
        int ledToggles = 0;
        bool ledBlinking = false;
    };

    void reset(const QStringList &ips);
    Record record(const QString &ip) const;

    void addConnection(const QString &ip);
    void addBytes(const QString &ip, const QByteArray &bytes);
    void addCommand(const QString &ip, const QString &line);
    void toggleLed(const QString &ip);

    void setLogger(std::function<void(const QString &)> logger);
    void log(const QString &line) const;

private:
    mutable std::mutex mutex;
    QHash<QString, Record> records;
    mutable std::mutex loggerMutex;
    std::function<void(const QString &)> logger;
};
