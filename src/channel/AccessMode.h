// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// How a module is reached, as its query found it.
enum class AccessMode { Unknown, AdHoc, AccessPoint, Infrastructure, PasswordLocked };

// As the device list shows it, in the run's language; empty for Unknown.
QString accessModeText(AccessMode mode);
