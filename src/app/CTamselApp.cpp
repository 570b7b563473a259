// SPDX-License-Identifier: MIT
#include "app/CTamselApp.h"

#include "channel/TextTable.h"
#include "ui/AppIcon.h"

#include <QFileInfo>
#include <QLibraryInfo>
#include <QWidget>

CTamselApp::CTamselApp(int &argc, char **argv) : QApplication(argc, argv)
{
    setOrganizationName(QStringLiteral("Ondrel"));
    setApplicationName(QStringLiteral("tamsel-firmup"));
    setApplicationVersion(QStringLiteral(TAMSEL_VERSION));
    setWindowIcon(appIcon());
    setDesktopFileName(QStringLiteral("org.ondrel.TamselFirmup"));
    // The program lives exactly as long as the main dialog's exec(); closing
    // some other last window must not end the event loops underneath it.
    setQuitOnLastWindowClosed(false);
    loadQtTranslations();
}

void CTamselApp::loadQtTranslations()
{
    // The program's own texts come from its text table; only Qt's need a
    // catalogue, from the system's Qt translations. Without it they stay English.
    if (runLanguage() != TextLanguage::Japanese)
        return;
    if (qtTranslator.load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(&qtTranslator);
}

QString CTamselApp::instanceName()
{
    QString name = QFileInfo(applicationFilePath()).completeBaseName();
    if (name.isEmpty())
        name = QFileInfo(arguments().value(0)).completeBaseName();
    return name.isEmpty() ? QStringLiteral("tamsel-firmup") : name;
}

void CTamselApp::raiseWindowTitled(const QString &title)
{
    const auto matches = [&title](const QWidget *widget) {
        return widget && widget->isWindow() && widget->isVisible() && widget->windowTitle() == title;
    };
    QWidget *target = activeModalWidget();
    if (!matches(target)) {
        target = nullptr;
        const QWidgetList windows = topLevelWidgets();
        for (QWidget *window : windows) {
            if (matches(window)) {
                target = window;
                break;
            }
        }
    }
    if (!target)
        return;
    target->raise();
    target->activateWindow();
}
