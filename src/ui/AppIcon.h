// SPDX-License-Identifier: MIT
#pragma once

#include <QIcon>

// The program's icon in every size it ships (16 to 128 pixels), for the
// windows' title bars and the task switcher.
QIcon appIcon();
