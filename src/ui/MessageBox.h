// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

class QWidget;

// The program's one message box: title text 186, the text, one OK button and
// the warning icon. Callable from any thread: from a worker it is shown on the
// GUI thread while the worker waits. Returns when the user has closed it.
void showMessage(int textNumber);

// The window a message box belongs to: the open modal dialog, else the
// visible main window. GUI thread only.
QWidget *messageOwner();

// A numbered text as a label shows it: CR LF line breaks become LF.
QString messageText(int textNumber);

// A text of its own in the program's message box, as showMessage shows a
// numbered one. GUI thread only.
void showMessageText(const QString &text);
