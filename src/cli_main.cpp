// SPDX-License-Identifier: MIT
#include "cli/CliProgram.h"
#include "cli/Interruption.h"
#include "cli/StandardConsole.h"
#include "cli/TerminalPrompt.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    // Before any thread exists: the signals are taken on a thread of their own.
    Interruption::install();

    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Ondrel"));
    QCoreApplication::setApplicationName(QStringLiteral("tamsel-firmup"));

    StandardConsole console;
    CliContext context(console);
    if (qEnvironmentVariableIsSet("TAMSEL_DEVICE_PASSWORD"))
        context.environmentPassword = qEnvironmentVariable("TAMSEL_DEVICE_PASSWORD");
    if (standardInputIsTerminal())
        context.terminalPrompt = promptForPasswordOnTerminal;
    context.stop = &Interruption::stopFlag();
    context.updatesBegin = Interruption::beginGracefulStop;
    return runCli(QCoreApplication::arguments(), context);
}
