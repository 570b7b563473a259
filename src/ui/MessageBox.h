// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// The program's one message box: title text 186, the text, one OK button and
// the warning icon. Callable from any thread: from a worker it is shown on the
// GUI thread while the worker waits. Returns when the user has closed it.
void showMessage(int textNumber);
