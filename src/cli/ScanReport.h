// SPDX-License-Identifier: MIT
#pragma once

#include "cli/FleetScan.h"

#include <QByteArray>
#include <QString>

// The rows of a scan or query: an aligned table for a person, one JSON
// document for a script. Column headings and access modes come from the text
// table in the user's language; the JSON keys and codes never change.
namespace ScanReport {

QString table(const QList<FleetDevice> &devices);
QByteArray json(const QList<FleetDevice> &devices);

// "ok", "password-locked" or "no-answer".
QString stateCode(const FleetDevice &device);
// "ad-hoc", "access-point", "infrastructure", "password-locked", or empty.
QString accessModeCode(const QString &accessModeText);

} // namespace ScanReport
