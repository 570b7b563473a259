// SPDX-License-Identifier: MIT
#include "ui/AppIcon.h"
#include "app/CTamselApp.h"
#include "app/DialogLedger.h"
#include "app/NetworkDeviceOperations.h"
#include "ledger/Ledger.h"
#include "app/SingleInstance.h"
#include "channel/CommandChannel.h"
#include "ui/CTamselDlg.h"
#include "ui/SettingsMessageBox.h"
#include "channel/TextTable.h"
#include "update/FirmwareSettings.h"

#include <QObject>

#include <cstdio>
#include <cstdlib>

namespace {

bool displayConfigured()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
           || !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

} // namespace

int main(int argc, char *argv[])
{
    if (!displayConfigured()) {
        std::fputs("tamsel-firmup: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set).\n"
                   "It is a desktop program: start it in a graphical session, or on a virtual X server:\n"
                   "    xvfb-run -a tamsel-firmup\n",
                   stderr);
        return 1;
    }

    CTamselApp app(argc, argv);
    SingleInstance instance(CTamselApp::instanceName(), SingleInstance::userRuntimeDirectory());
    if (instance.anotherInstanceRuns()) {
        instance.askToRaise(loadText(TextId::ProgramTitle));
        return 0;
    }
    QObject::connect(&instance, &SingleInstance::raiseRequested, &app, &CTamselApp::raiseWindowTitled);

    const FirmwareSettings settings = loadFirmwareSettings();
    DialogLedger ledger(Ledger::defaultPath(), {}, DialogLedger::optionsFrom(settings));
    NetworkDeviceOperations operations(commandChannel(), settings, &ledger);
    printSettingsNotice(operations.settingsReport());

    CTamselDlg dialog(operations);
    dialog.setWindowIcon(appIcon());
    adoptThemeIconOncePainted(&dialog);
    dialog.exec();

    if (dialog.workerRunning()) {
        // A worker still holds references to the dialog and the channel; end
        // here, without the destructors that would pull them from under it.
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(0);
    }
    return 0;
}
