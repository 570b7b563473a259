// SPDX-License-Identifier: MIT
#pragma once

#include "ui/UiTiming.h"

#include <QIcon>

class QWidget;

// The program's icon in every size it ships (16 to 128 pixels), for the
// windows' title bars and the task switcher: the embedded images, or the
// installed icon theme's once adoptThemeIcon() has found it there.
QIcon appIcon();

// Looks the icon up in the installed icon theme and, when the theme has it,
// makes it the program's icon: on the application and on every widget that
// carries the icon appIcon() gave so far. The first lookup reads the theme's
// whole index (hundreds of directories), so start-up leaves it until the main
// window is on screen.
void adoptThemeIcon();

// Calls adoptThemeIcon() a moment (waits.themeIconDelay) after `window` has
// been painted for the first time.
void adoptThemeIconOncePainted(QWidget *window, UiTiming waits = {});
