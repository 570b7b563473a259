// SPDX-License-Identifier: MIT
#pragma once

#include "DeviceSimulator.h"

#include <QByteArray>
#include <QList>
#include <QString>

// A set of simulated modules and the ports they use, as a scenario file gives them.
struct Scenario {
    quint16 commandPort = 2000;
    quint16 announcementPort = 55555;
    QList<SimulatedDevice> devices;
};

// Reads scenario files: a JSON object with "commandPort", "announcementPort" and
// "devices", an array of objects whose fields are named like SimulatedDevice's
// members. Every field is optional; unknown fields and wrong types are errors.
class ScenarioFile {
public:
    static bool parse(const QByteArray &json, Scenario *scenario, QString *error);
    static bool load(const QString &path, Scenario *scenario, QString *error);
};
