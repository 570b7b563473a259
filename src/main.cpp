// SPDX-License-Identifier: MIT
#include "ui/AppIcon.h"
#include "app/CTamselApp.h"
#include "app/DialogLedgerOptions.h"
#include "app/NetworkDeviceOperations.h"
#include "fleet/RunLedger.h"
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

// Starts the desktop program: it checks for a display, hands over to an instance that already
// runs, or else builds the ledger, the device operations and the dialog and runs the dialog until
// it closes. Each of these objects is given the one built before it, so the order of construction
// matters, and on a normal return they are destroyed in reverse.
bool displayConfigured()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
           || !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

} // namespace

int main(int argc, char *argv[])
{
    // Comes before the application object, because Qt aborts the process when it cannot connect to
    // a display.
    if (!displayConfigured()) {
        std::fputs("tamsel-firmup: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set).\n"
                   "It is a desktop program: start it in a graphical session, or on a virtual X server:\n"
                   "    xvfb-run -a tamsel-firmup\n",
                   stderr);
        return 1;
    }

    CTamselApp app(argc, argv);
    SingleInstance instance(CTamselApp::instanceName(), SingleInstance::userRuntimeDirectory());
    // A second start leaves here, before it loads settings or sets up a ledger.
    if (instance.anotherInstanceRuns()) {
        instance.askToRaise(loadText(TextId::ProgramTitle));
        return 0;
    }
    QObject::connect(&instance, &SingleInstance::raiseRequested, &app, &CTamselApp::raiseWindowTitled);

    // The dialog records its work when it can, and goes on when it cannot.
    const FirmwareSettings settings = loadFirmwareSettings();
    // The run ledger's callback holds this by reference, so it is declared first and outlives it.
    const auto warn = [](const QString &line) { std::fprintf(stderr, "tamsel-firmup: %s\n", qUtf8Printable(line)); };
    Ledger ledger(Ledger::defaultPath(), LedgerTiming{}, dialogLedgerOptions(settings, warn));
    RunLedger runLedger(&ledger, {}, {}, [&warn](const LedgerProblem &problem) {
        warn(problem.keepsLedger() ? QStringLiteral("ledger: %1").arg(problem.message)
                                   : QStringLiteral("ledger: %1; going on without it").arg(problem.message));
    });
    NetworkDeviceOperations operations(commandChannel(), settings, &runLedger);
    printSettingsNotice(operations.settingsReport());

    CTamselDlg dialog(operations);
    dialog.setWindowIcon(appIcon());
    // Has to precede exec(), which shows the window and so brings the first paint this waits for.
    adoptThemeIconOncePainted(&dialog);
    dialog.exec();

    if (dialog.workerRunning()) {
        // A worker still holds references to the dialog and the channel; end
        // here, without the destructors that would pull them from under it.
        std::fflush(stdout);
        // _Exit() does not flush the C streams, so buffered output would be lost without these
        // calls.
        std::fflush(stderr);
        std::_Exit(0);
    }
    return 0;
}
