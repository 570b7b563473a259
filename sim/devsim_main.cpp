// SPDX-License-Identifier: MIT
// tamsel-devsim: plays simulated modules on loopback addresses until it is
// interrupted, printing one line per exchange.

#include "DeviceSimulator.h"
#include "ScenarioFile.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <pthread.h>

namespace {

// Sends the text and its newline in a single fwrite, so a line isn't split between two calls, and
// flushes so that it shows at once even when the output is a pipe or a file.
void printLine(std::FILE *stream, const QString &line)
{
    const QByteArray bytes = line.toLocal8Bit() + '\n';
    std::fwrite(bytes.constData(), 1, bytes.size(), stream);
    std::fflush(stream);
}

// Hands the code back so that main can write "return fail(...)": 1 for a bad command line or
// scenario, 2 when the simulator could not start.
int fail(const QString &message, int code)
{
    printLine(stderr, QStringLiteral("tamsel-devsim: ") + message);
    return code;
}

// Leaves *port alone when the option is absent, so the scenario's value or the default stands. On
// a bad value it fills *error, returns false and doesn't touch *port either.
bool readPortOption(const QCommandLineParser &parser, const QCommandLineOption &option,
                    quint16 *port, QString *error)
{
    if (!parser.isSet(option))
        return true;
    bool ok = false;
    const uint value = parser.value(option).toUInt(&ok);
    // toUInt accepts far more than 16 bits, so the range has to be checked before the cast below:
    // 70000 would otherwise quietly become port 4464.
    if (!ok || value > 65535) {
        *error = QStringLiteral("--%1 needs a port number from 0 to 65535")
                     .arg(option.names().constFirst());
        return false;
    }
    *port = quint16(value);
    return true;
}

QString describe(const RestartAfterUpdate &restart, const SimulatedDevice &device)
{
    QString text = QStringLiteral("after an update ");
    if (restart.delayMs > 0)
        text += QStringLiteral("announces on for %1 ms, then ").arg(restart.delayMs);
    // Returns before the silence and the version are added, since neither means anything for a
    // module that does not come back.
    if (restart.then == RestartAfterUpdate::Then::Never)
        return text + QStringLiteral("is never heard again");
    const QString version = restart.then == RestartAfterUpdate::Then::NewVersion
        ? device.versionAfterUpdate
        : device.version + QStringLiteral(" again");
    // Both values go into one arg() call, which replaces the markers in a single pass; a % sign
    // inside a version is therefore not taken for a marker.
    return text + QStringLiteral("is silent for %1 ms, then announces version %2").arg(QString::number(restart.silentMs), version);
}

QString describe(const SimulatedDevice &device)
{
    QString text = QStringLiteral("%1  %2  version %3").arg(device.ip, device.mac, device.version);
    // Only the fact that there is a password is printed, not the password itself.
    if (!device.password.isEmpty())
        text += QStringLiteral("  password-locked");
    if (device.refuseConnections)
        text += QStringLiteral("  refusing connections");
    // A restart's own text already says which version comes afterwards, so the plain version note
    // is used only for a device without a restart.
    if (device.restartAfterUpdate)
        text += QStringLiteral("  ") + describe(*device.restartAfterUpdate, device);
    else if (!device.versionAfterUpdate.isEmpty())
        text += QStringLiteral("  version %1 after an update").arg(device.versionAfterUpdate);
    return text;
}

} // namespace

// Settles the devices first, then the ports, then blocks the signals, and only then starts the
// simulator. After that the main thread just waits for a signal and shuts down in order.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tamsel-devsim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Plays TAMSEL modules on loopback addresses (127.0.0.0/8): announcements on UDP and the "
        "text command port on TCP. Ends on Ctrl+C or SIGTERM."));
    parser.addHelpOption();
    const QCommandLineOption ipOption(QStringLiteral("ip"),
                                      QStringLiteral("Address of the one device (default 127.0.0.2)."),
                                      QStringLiteral("address"));
    const QCommandLineOption macOption(QStringLiteral("mac"), QStringLiteral("Its MAC address."),
                                       QStringLiteral("mac"));
    const QCommandLineOption versionOption(QStringLiteral("version"),
                                           QStringLiteral("Its announced firmware version."),
                                           QStringLiteral("version"));
    const QCommandLineOption passwordOption(QStringLiteral("password"),
                                            QStringLiteral("Makes it ask for this password."),
                                            QStringLiteral("word"));
    const QCommandLineOption scenarioOption(QStringLiteral("scenario"),
                                            QStringLiteral("Plays the devices of a JSON scenario file."),
                                            QStringLiteral("file"));
    const QCommandLineOption commandPortOption(QStringLiteral("command-port"),
                                               QStringLiteral("TCP command port (default 2000)."),
                                               QStringLiteral("port"));
    const QCommandLineOption announcementPortOption(
        QStringLiteral("announcement-port"),
        QStringLiteral("UDP port on 127.0.0.1 that receives the announcements (default 55555; 0: "
                       "none are sent)."),
        QStringLiteral("port"));
    parser.addOptions({ipOption, macOption, versionOption, passwordOption, scenarioOption,
                       commandPortOption, announcementPortOption});
    // Ends the program itself for --help and for unknown options, so the code below sees only
    // options that parsed.
    parser.process(app);
    if (!parser.positionalArguments().isEmpty())
        return fail(QStringLiteral("unexpected argument %1; see --help")
                        .arg(parser.positionalArguments().constFirst()), 1);

    Scenario scenario;
    QString error;
    if (parser.isSet(scenarioOption)) {
        // A scenario brings its own devices, so an option that describes the single device is
        // refused instead of being silently ignored.
        for (const QCommandLineOption *single : {&ipOption, &macOption, &versionOption, &passwordOption}) {
            if (parser.isSet(*single))
                return fail(QStringLiteral("--%1 cannot be combined with --scenario")
                                .arg(single->names().constFirst()), 1);
        }
        if (!ScenarioFile::load(parser.value(scenarioOption), &scenario, &error))
            return fail(error, 1);
    } else {
        // Only options that were given overwrite a field; the others keep the defaults of
        // SimulatedDevice.
        SimulatedDevice device;
        if (parser.isSet(ipOption))
            device.ip = parser.value(ipOption);
        if (parser.isSet(macOption))
            device.mac = parser.value(macOption);
        if (parser.isSet(versionOption))
            device.version = parser.value(versionOption);
        if (parser.isSet(passwordOption))
            device.password = parser.value(passwordOption);
        scenario.devices.append(device);
    }
    // Read after the scenario is loaded, so that a port on the command line overrides the one in
    // the file. The || stops at the first bad port, and error holds its message.
    if (!readPortOption(parser, commandPortOption, &scenario.commandPort, &error)
        || !readPortOption(parser, announcementPortOption, &scenario.announcementPort, &error))
        return fail(error, 1);

    // The simulator's thread inherits this mask, so the signals reach sigwait below.
    sigset_t endSignals;
    sigemptyset(&endSignals);
    sigaddset(&endSignals, SIGINT);
    sigaddset(&endSignals, SIGTERM);
    // Has to come before start(), because a thread takes over the mask of the one that creates it.
    // A signal that arrives before sigwait stays pending instead of killing the process.
    pthread_sigmask(SIG_BLOCK, &endSignals, nullptr);

    DeviceSimulator simulator;
    // Set before start(), so that the first exchange already has somewhere to be printed.
    simulator.setLogger([](const QString &line) { printLine(stdout, line); });
    if (!simulator.start(scenario.devices, scenario.commandPort, scenario.announcementPort, &error))
        return fail(error, 2);

    for (const SimulatedDevice &device : scenario.devices)
        printLine(stdout, QStringLiteral("device ") + describe(device));
    // Asks the simulator for its command port instead of repeating the requested one, since 0 is
    // accepted as a request but is no port a client could connect to.
    printLine(stdout, QStringLiteral("listening on command port %1, announcing to 127.0.0.1:%2; "
                                     "Ctrl+C ends")
                          .arg(QString::number(simulator.commandPort()), QString::number(scenario.announcementPort)));

    int received = 0;
    // Takes the pending signal as an ordinary return value, not in a handler, so the code after it
    // may lock, join threads and print freely.
    sigwait(&endSignals, &received);
    simulator.stop();
    // Removed only after stop(), so lines logged while stopping are still printed.
    simulator.setLogger({});
    printLine(stdout, QStringLiteral("stopped"));
    return 0;
}
