// SPDX-License-Identifier: MIT
#pragma once

// Messages that a worker posts to the main dialog (as QEvent types).
constexpr int UM_SHOWWAIT = 0x8001;   // show the wait dialog modally
constexpr int UM_SCANDONE = 0x8002;   // the scan has finished
constexpr int UM_UPDATEDONE = 0x8003; // the update has finished
