// SPDX-License-Identifier: MIT
#pragma once

#include "cli/FleetUpdate.h"

#include <QByteArray>
#include <QString>

// The summary at the end of an update: one line per device with its result
// and the numbered text the dialog would have shown, then each such text in
// full; or one JSON document.
namespace UpdateReport {

QString summary(const QList<DeviceUpdateReport> &devices);
QByteArray json(const QList<DeviceUpdateReport> &devices, bool interrupted);

// "updated", "up-to-date", "refused", "failed" or "not-done".
QString resultCode(UpdateResult result);

} // namespace UpdateReport
