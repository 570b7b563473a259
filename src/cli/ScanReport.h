// SPDX-License-Identifier: MIT
#pragma once

#include "cli/DeviceReport.h"

#include <QList>
#include <QString>

struct FleetDevice;

// The devices of a scan or query: how each ended, and an aligned table for a
// person. Column headings and access modes come from the text table in the
// user's language.
namespace ScanReport {

// ok (answered, or asked for a password), failed, not-found or not-done.
DeviceReport deviceReport(const FleetDevice &device);

QString table(const QList<DeviceReport> &devices);

} // namespace ScanReport
