// SPDX-License-Identifier: MIT
#pragma once

#include "fleet/DeviceReport.h"

#include <QList>
#include <QString>

// The devices of a scan or query as an aligned table for a person. Column
// headings and access modes come from the text table in the user's language.
namespace ScanReport {

QString table(const QList<DeviceReport> &devices);

} // namespace ScanReport
