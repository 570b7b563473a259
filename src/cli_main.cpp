// SPDX-License-Identifier: MIT
#include "cli/CliProgram.h"
#include "cli/Interruption.h"
#include "cli/ProgramName.h"
#include "cli/StandardConsole.h"
#include "cli/TerminalPrompt.h"

#include <QCoreApplication>

#include <utility>

int main(int argc, char *argv[])
{
    // Before any thread or child exists, so that none ever sees it.
    PasswordSource::FromEnvironment environmentPassword = PasswordSource::takeFromEnvironment();

    // Before any thread exists: the signals are taken on a thread of their
    // own, which writes through the one console.
    StandardConsole console;
    Interruption::install(console);

    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Ondrel"));
    QCoreApplication::setApplicationName(QStringLiteral("tamsel-firmup"));

    CliContext context(console);
    context.environmentPassword = std::move(environmentPassword.password);
    if (environmentPassword.setButEmpty)
        console.err(QStringLiteral("%1: TAMSEL_DEVICE_PASSWORD is empty and taken as not set\n").arg(programNameText()));
    if (controllingTerminalAvailable())
        context.terminalPrompt = [&console] { return promptForPasswordOnTerminal(console); };
    context.stop = &Interruption::stopFlag();
    context.interruptedStatus = Interruption::stopStatus;
    context.updatesBegin = Interruption::beginGracefulStop;
    context.setFinalDocument = Interruption::setFinalDocument;
    return runCli(QCoreApplication::arguments(), context);
}
