// SPDX-License-Identifier: MIT
#pragma once

#include <QApplication>
#include <QString>
#include <QTranslator>

// The application object: names the program for its settings ("Ondrel" /
// "tamsel-firmup"), carries its version and icon, and raises its window when
// a later start of the same program asks for it. In a Japanese session Qt's
// own texts (edit menus, standard buttons) are Japanese too.
class CTamselApp : public QApplication {
    Q_OBJECT

public:
    CTamselApp(int &argc, char **argv);

    // The name that keeps the program to one instance per user: the running
    // executable's file name without directory and extension.
    static QString instanceName();

    // Raises and activates the frontmost visible top-level window with this
    // title (the open modal box first, else the first such window). A
    // minimised window is not restored.
    void raiseWindowTitled(const QString &title);

private:
    void loadQtTranslations();

    QTranslator qtTranslator;
};
