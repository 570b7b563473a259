// SPDX-License-Identifier: MIT
#include "channel/Logging.h"

// Defines the three log categories; debug and info messages stay off by default.
Q_LOGGING_CATEGORY(discoveryLog, "tamsel.discovery", QtWarningMsg)
Q_LOGGING_CATEGORY(channelLog, "tamsel.channel", QtWarningMsg)
Q_LOGGING_CATEGORY(updateLog, "tamsel.update", QtWarningMsg)
