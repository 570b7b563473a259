// SPDX-License-Identifier: MIT
#pragma once

#include "ledger/LedgerFile.h"

#include <QStringList>

// What makes a ledger's path unsafe to write, as ssh judges its own files: a
// ledger that is a symbolic link, or whose file, companions or folder belong
// to another user or can be written by group or others. Another user could
// read such a ledger or forge its records (a restart-pending row keeps a
// module from being updated). A folder of root's is fine, and so is a folder
// with the sticky bit (/tmp) when the ledger's own files are the user's.
// Each problem is one line that names the path and what is wrong; none when
// all is well. What does not exist yet is no problem.
QStringList unsafeLedgerPath(const LedgerFile &file);
