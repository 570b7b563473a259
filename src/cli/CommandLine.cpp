// SPDX-License-Identifier: MIT
#include "cli/CommandLine.h"

#include "channel/ProtocolTiming.h"
#include "cli/ExitStatus.h"
#include "discovery/MacAddressLookup.h"

#include <QCommandLineParser>

#include <cmath>

namespace {

constexpr int defaultMaxDevices = 256;
constexpr int defaultQueryJobs = 4;
constexpr int defaultUpdateJobs = 1;
constexpr int maxJobs = 64;
constexpr double maxListenSeconds = 3600;

const QString programName = QStringLiteral("tamsel-firmup-cli");

// As long as the dialog listens when no device answers: its empty polls in all.
double defaultListenSeconds()
{
    return std::chrono::duration<double>(timing().emptyPollPause * timing().maxEmptyPolls).count();
}

// Qt's first line names the program by its path and knows no commands.
QString helpText(const QCommandLineParser &parser)
{
    const QString text = parser.helpText();
    return QStringLiteral("Usage: %1 scan [--listen SECONDS] [--max N] [--jobs N] [--json]\n"
                          "       %1 query IP... [--listen SECONDS] [--jobs N] [--json]\n"
                          "       %1 led IP [--password-file FILE]\n"
                          "       %1 update (IP... | --all) [--listen SECONDS] [--jobs N] [--json]\n"
                          "              [--password-file FILE]\n")
               .arg(programName)
        + text.mid(text.indexOf(u'\n') + 1);
}

ParsedCommandLine usageError(const QString &message)
{
    ParsedCommandLine parsed;
    parsed.error = QStringLiteral("%1: %2\nTry '%1 --help' for more information.\n").arg(programName, message);
    parsed.exitStatus = ExitStatus::UsageOrSettings;
    return parsed;
}

std::optional<int> boundedNumber(const QString &text, int lowest, int highest)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < lowest || value > highest)
        return std::nullopt;
    return value;
}

} // namespace

ParsedCommandLine parseCommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Finds TAMSEL devices on the local network and updates their firmware, many at once.\n\n"
        "Commands:\n"
        "  scan          list every device that announces itself\n"
        "  query IP...   the same query for the devices at these addresses\n"
        "  led IP        blink the device's green LED for 5 seconds\n"
        "  update IP...  update these devices (or --all: every updatable one a scan finds)\n\n"
        "A device password is read from --password-file, from the environment variable\n"
        "TAMSEL_DEVICE_PASSWORD, or asked for on the terminal; never from the command line.\n\n"
        "Exit status: 0 every device ended well, 1 some failed or were refused,\n"
        "2 usage or settings error, 3 announcement port in use, 130 interrupted."));
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and exit."));
    const QCommandLineOption version(QStringLiteral("version"), QStringLiteral("Show the version and exit."));
    const QCommandLineOption listen(QStringLiteral("listen"),
                                    QStringLiteral("Listen for announcements this long (default %1).")
                                        .arg(defaultListenSeconds()),
                                    QStringLiteral("SECONDS"));
    const QCommandLineOption max(QStringLiteral("max"),
                                 QStringLiteral("Keep at most N devices heard (default %1).").arg(defaultMaxDevices),
                                 QStringLiteral("N"));
    const QCommandLineOption jobs(QStringLiteral("jobs"),
                                  QStringLiteral("Work on up to N devices at once (default %1, update %2).")
                                      .arg(defaultQueryJobs)
                                      .arg(defaultUpdateJobs),
                                  QStringLiteral("N"));
    const QCommandLineOption json(QStringLiteral("json"), QStringLiteral("Print one JSON document."));
    const QCommandLineOption all(QStringLiteral("all"), QStringLiteral("update: every updatable device found."));
    const QCommandLineOption passwordFile(QStringLiteral("password-file"),
                                          QStringLiteral("Read the device password from FILE."),
                                          QStringLiteral("FILE"));
    parser.addOptions({help, version, listen, max, jobs, json, all, passwordFile});
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("scan, query, led or update"));
    parser.addPositionalArgument(QStringLiteral("address"), QStringLiteral("IPv4 address of a device"),
                                 QStringLiteral("[address...]"));

    if (!parser.parse(arguments))
        return usageError(parser.errorText());
    if (parser.isSet(help)) {
        ParsedCommandLine parsed;
        parsed.output = helpText(parser);
        return parsed;
    }
    if (parser.isSet(version)) {
        ParsedCommandLine parsed;
        parsed.output = QStringLiteral("%1 %2\n").arg(programName, QStringLiteral(TAMSEL_VERSION));
        return parsed;
    }

    QStringList positional = parser.positionalArguments();
    if (positional.isEmpty())
        return usageError(QStringLiteral("no command given"));
    const QString command = positional.takeFirst();

    CliRequest request;
    request.addresses = positional;
    request.all = parser.isSet(all);
    request.json = parser.isSet(json);
    request.passwordFile = parser.value(passwordFile);
    if (command == u"scan")
        request.command = CliCommand::Scan;
    else if (command == u"query")
        request.command = CliCommand::Query;
    else if (command == u"led")
        request.command = CliCommand::Led;
    else if (command == u"update")
        request.command = CliCommand::Update;
    else
        return usageError(QStringLiteral("unknown command '%1'").arg(command));

    for (const QString &address : std::as_const(request.addresses)) {
        if (!MacAddressLookup::isDottedDecimalIpv4(address))
            return usageError(QStringLiteral("'%1' is not an IPv4 address").arg(address));
    }
    request.addresses.removeDuplicates();
    switch (request.command) {
    case CliCommand::Scan:
        if (!request.addresses.isEmpty())
            return usageError(QStringLiteral("scan takes no addresses; use query"));
        break;
    case CliCommand::Query:
        if (request.addresses.isEmpty())
            return usageError(QStringLiteral("query needs at least one address"));
        break;
    case CliCommand::Led:
        if (request.addresses.size() != 1)
            return usageError(QStringLiteral("led needs exactly one address"));
        break;
    case CliCommand::Update:
        if (request.all == !request.addresses.isEmpty())
            return usageError(QStringLiteral("update needs either addresses or --all"));
        break;
    }
    if (request.all && request.command != CliCommand::Update)
        return usageError(QStringLiteral("--all is an option of update"));

    double listenSeconds = defaultListenSeconds();
    if (parser.isSet(listen)) {
        bool ok = false;
        listenSeconds = parser.value(listen).toDouble(&ok);
        if (!ok || !(listenSeconds > 0) || listenSeconds > maxListenSeconds)
            return usageError(QStringLiteral("--listen wants seconds between 0 and %1").arg(maxListenSeconds));
    }
    request.listen = std::chrono::milliseconds(std::llround(listenSeconds * 1000));

    if (parser.isSet(max)) {
        const std::optional<int> value = boundedNumber(parser.value(max), 1, 65536);
        if (!value)
            return usageError(QStringLiteral("--max wants a number from 1 to 65536"));
        request.maxDevices = *value;
    } else {
        request.maxDevices = defaultMaxDevices;
    }

    request.jobs = request.command == CliCommand::Update ? defaultUpdateJobs : defaultQueryJobs;
    if (parser.isSet(jobs)) {
        const std::optional<int> value = boundedNumber(parser.value(jobs), 1, maxJobs);
        if (!value)
            return usageError(QStringLiteral("--jobs wants a number from 1 to %1").arg(maxJobs));
        request.jobs = *value;
    }

    ParsedCommandLine parsed;
    parsed.request = request;
    return parsed;
}
