// SPDX-License-Identifier: MIT
#include "ProgramEnvironment.h"

#include "BenchReport.h"

#include <QDir>
#include <QFile>

ProgramEnvironment::ProgramEnvironment() : environment(QProcessEnvironment::systemEnvironment())
{
    // The folder has to exist first, since opening a file for writing does not create its parent
    // folders.
    QDir().mkpath(config.filePath(QStringLiteral("Ondrel")));
    QFile file(config.filePath(QStringLiteral("Ondrel/tamsel-firmup.conf")));
    // The simulated modules answer these themselves: nothing leaves the machine.
    if (!config.isValid() || !file.open(QIODevice::WriteOnly)
        || file.write("FirmwareServerHost=firmware.example.invalid\nFirmwareServerPassword=bench_pass\n"
                      "ReachabilityHost=ping.example.invalid\n") < 0)
        fail(QStringLiteral("cannot write the program's settings"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    // Names a subfolder that is not created here, so that system-wide settings are not picked up
    // beside the private ones.
    environment.insert(QStringLiteral("XDG_CONFIG_DIRS"), config.filePath(QStringLiteral("none")));
    environment.insert(QStringLiteral("LANGUAGE"), QStringLiteral("en"));
    environment.remove(QStringLiteral("TAMSEL_DEVICE_PASSWORD"));
    // Logging rules inherited from the user's shell could change what the child writes to standard
    // error.
    environment.remove(QStringLiteral("QT_LOGGING_RULES"));
}

QStringList ProgramEnvironment::entries(const QString &stateHome) const
{
    // Works on a copy, so the state folder of one run does not carry over into the next.
    QProcessEnvironment run = environment;
    run.insert(QStringLiteral("XDG_STATE_HOME"), stateHome);
    return run.toStringList();
}
