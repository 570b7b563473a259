// SPDX-License-Identifier: MIT
#pragma once

#include "fleet/DeviceReport.h"

#include <QList>
#include <QString>

// The summary at the end of an update or LED check: one line per device with
// its result, why, and the numbered texts (OutcomeTexts.h), then each such
// text in full.
namespace UpdateReport {

QString summary(const RunReport &report);

} // namespace UpdateReport
