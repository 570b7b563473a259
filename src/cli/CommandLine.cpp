// SPDX-License-Identifier: MIT
#include "cli/CommandLine.h"

#include "cli/ExitStatus.h"
#include "cli/ProgramName.h"
#include "cli/TerminalText.h"
#include "fleet/DeviceTarget.h"
#include "fleet/DevicesFile.h"
#include "fleet/FleetLimits.h"
#include "fleet/FleetTiming.h"
#include "fleet/RunPolicy.h"
#include "ledger/LedgerOptions.h"

#include <QCommandLineParser>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using FleetLimits::defaultMaxDevices;
using FleetLimits::defaultQueryJobs;
using FleetLimits::defaultUpdateJobs;
using FleetLimits::highestMaxDevices;
using FleetLimits::maxJobs;
// Bounds both --listen and --verify-wait, one hour each, and is quoted in their error messages.
// Raising it raises both.
constexpr double maxListenSeconds = 3600;
// Seven days, 604800 seconds. Times 1000 that still fits easily into the milliseconds seconds()
// returns.
constexpr double maxTimeoutSeconds = 7 * 24 * 3600;

// The floating-point duration keeps a fraction of a second that a cast to whole seconds would cut
// off. This number is for the help text alone; the request takes defaultListenTime() itself, so no
// rounding gets into the run.
double defaultListenSeconds()
{
    return std::chrono::duration<double>(FleetLimits::defaultListenTime()).count();
}

// Qt's first line names the program by its path and knows no commands.
QString helpText(const QCommandLineParser &parser)
{
    // The parser lists just the options and arguments already added to it, so this has to be
    // called after they are.
    const QString text = parser.helpText();
    // One arg() fills every %1 in the literal, and it is applied before the parser's text is
    // appended, so a percent sign in an option's description is left alone. The mid() drops what
    // Qt wrote up to and including its first line break. These usage lines are written by hand: a
    // new command or option has to be added here as well.
    return QStringLiteral("Usage: %1 scan [--listen SECONDS] [--max N] [--jobs N]\n"
                          "       %1 query TARGET... [--devices FILE] [--listen SECONDS] [--jobs N]\n"
                          "       %1 led TARGET... [--devices FILE] [--jobs N] [--dry-run] [--password-file FILE]\n"
                          "       %1 update (TARGET... | --devices FILE | --all) [--dry-run] [--listen SECONDS]\n"
                          "              [--jobs N] [--password-file FILE] [--verify-wait SECONDS] [--canary N]\n"
                          "              [--max-failures N] [--force]\n"
                          "       %1 history [TARGET...] [--since TIME] [--limit N]\n"
                          "       %1 devices\n"
                          "       %1 forget MAC...\n"
                          "Each takes [--json] and [--ledger FILE]; all but forget take [--ledger-read-only],\n"
                          "all that write the ledger [--retention-days N]; scan, query, led and update also\n"
                          "take [--timeout SECONDS] [--expect-min N] [--no-input] [--no-ledger].\n"
                          "A TARGET is an IPv4 address or a MAC address (00:06:66:12:ab:cd).\n\n")
               .arg(programNameText())
        + text.mid(text.indexOf(u'\n') + 1);
}

// Leaves request empty, which is how the caller tells an error from something to run. A bad option
// and an unreadable devices file end with the same exit status; just the code tells them apart.
ParsedCommandLine failure(const QString &code, const QString &message, bool json)
{
    ParsedCommandLine parsed;
    parsed.error = message;
    parsed.errorCode = code;
    parsed.json = json;
    parsed.exitStatus = ExitStatus::UsageOrSettings;
    return parsed;
}

// Both bounds are included. Nothing is clamped: with 1 to 10, "0" and "11" both give no value, and
// the caller words the error.
std::optional<int> boundedNumber(const QString &text, int lowest, int highest)
{
    // toInt() clears ok for empty text, for anything that is not a whole number such as "2.5", and
    // for a number too large for an int, so an overflow cannot pass as a small value.
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < lowest || value > highest)
        return std::nullopt;
    return value;
}

// Whole milliseconds, at least one: the listener and the deadline count no finer.
std::optional<std::chrono::milliseconds> seconds(const QString &text, double highest)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !(value > 0) || value > highest)
        return std::nullopt;
    // Rounds to the nearest millisecond: "2.5" becomes 2500. "0.0004" passes the test above but
    // rounds to 0, which the next check refuses, so a caller never gets a zero wait.
    const std::chrono::milliseconds rounded(std::llround(value * 1000));
    if (rounded.count() < 1)
        return std::nullopt;
    return rounded;
}

// A date alone is the start of that day in UTC; a time keeps its Z or
// offset, and one without a zone is UTC. QDate::fromString alone would take
// the date of a date and time and drop the time of day.
QDateTime sinceTime(const QString &text)
{
    // Ten characters is the length of a date alone, as 2026-12-17. A text of that length that is
    // no date gives an invalid QDateTime, which the caller tests for.
    if (text.size() == 10) {
        const QDate day = QDate::fromString(text, Qt::ISODate);
        return day.isValid() ? QDateTime(day, QTime(0, 0), Qt::UTC) : QDateTime();
    }
    // Qt marks a time without a zone as local time. setTimeSpec() changes the mark and keeps the
    // clock reading, so 10:00 stays 10:00 in UTC; toUTC() on the local time would shift it by the
    // machine's offset. A time with an offset is really converted: 11:00+01:00 becomes 10:00 UTC.
    QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (time.isValid() && time.timeSpec() == Qt::LocalTime)
        time.setTimeSpec(Qt::UTC);
    return time.toUTC();
}

// --json is looked for before the rest is understood, so that an error in the
// rest is told as JSON too.
bool asksForJson(const QStringList &arguments)
{
    // mid(1) skips the program name. After "--" the parser reads everything as positional, so a
    // later --json is no option. The single-dash spelling counts because the parser is set to read
    // single-dash words as long options.
    for (const QString &argument : arguments.mid(1)) {
        if (argument == u"--")
            return false;
        if (argument == u"--json" || argument == u"-json")
            return true;
    }
    return false;
}

} // namespace

ParsedCommandLine parseCommandLine(const QStringList &arguments)
{
    // Has to come before parse(): when that fails, the parser's own answer about --json cannot be
    // relied on. The errors below use this value, a successful result the parser's.
    const bool json = asksForJson(arguments);
    // Captures json, so that each usage error below carries it without passing it along. Errors
    // from a devices file call failure() directly, because they have their own code.
    const auto usageError = [json](const QString &message) { return failure(QStringLiteral("usage"), message, json); };

    QCommandLineParser parser;
    // helpText() shows this below the usage lines. The commands and exit statuses are listed by
    // hand, so a change to CliCommand or ExitStatus needs one here too.
    parser.setApplicationDescription(QStringLiteral(
        "Finds TAMSEL devices on the local network and updates their firmware, many at once.\n\n"
        "Commands:\n"
        "  scan             list every device that announces itself\n"
        "  query TARGET...  the same query for these devices\n"
        "  led TARGET...    blink each device's green LED for 5 seconds (--dry-run: find\n"
        "                   and confirm each device, blink none)\n"
        "  update TARGET... update these devices (or --all: every device a scan finds);\n"
        "                   --dry-run: everything up to the first change, and what would happen;\n"
        "                   each updated module is watched until it announces its new version\n"
        "  history [TARGET...]  the operations on record in the ledger, newest first\n"
        "  devices          the modules on record in the ledger\n"
        "  forget MAC...    remove a replaced module and its operations from the ledger\n\n"
        "A device password is read from --password-file, from the environment variable\n"
        "TAMSEL_DEVICE_PASSWORD, or asked for on the controlling terminal (never with --json\n"
        "or --no-input, never without one); never from the command line.\n\n"
        "Exit status: 0 every device ended well (also up to date, not applicable, or kept\n"
        "back on record: waiting for its restart, or held), 1 some failed, were refused,\n"
        "not found or not done, an update went unverified (silent or not taken), or fewer\n"
        "than --expect-min heard,\n"
        "2 usage, devices file, password file or settings, 3 announcement port in use,\n"
        "4 cannot listen, 5 the report could not be written (in place of 0 or 1),\n"
        "6 an update's ledger cannot be used (no module is changed off the record),\n"
        "130 SIGINT, 143 SIGTERM. With --json errors are JSON too.\n"
        "The JSON schema and the full story: man tamsel-firmup-cli."));
    // Makes "-jobs 4" mean --jobs 4. By default Qt would read it as the four short options j, o, b
    // and s. It has to be set before parse().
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
    // asksForJson() looks for this name by itself, so renaming the option means changing both
    // places.
    const QCommandLineOption jsonOption(QStringLiteral("json"),
                                        QStringLiteral("Print one JSON document, also for an error."));
    const QCommandLineOption all(QStringLiteral("all"), QStringLiteral("update: every device a scan finds."));
    const QCommandLineOption dryRun(QStringLiteral("dry-run"),
                                    QStringLiteral("update: stop before the first change; report what would happen.\n"
                                                   "led: find and confirm each device; blink none."));
    const QCommandLineOption devices(QStringLiteral("devices"),
                                     QStringLiteral("Also the targets in FILE, one a line, # comments."),
                                     QStringLiteral("FILE"));
    const QCommandLineOption timeout(QStringLiteral("timeout"),
                                     QStringLiteral("Start no further device after SECONDS."),
                                     QStringLiteral("SECONDS"));
    const QCommandLineOption expectMin(QStringLiteral("expect-min"),
                                       QStringLiteral("Exit 1 when fewer than N devices were heard "
                                                      "(default 1 for update --all, else 0)."),
                                       QStringLiteral("N"));
    const QCommandLineOption noInput(QStringLiteral("no-input"), QStringLiteral("Never prompt."));
    const QCommandLineOption passwordFile(QStringLiteral("password-file"),
                                          QStringLiteral("Read the device password from FILE."),
                                          QStringLiteral("FILE"));
    // The default shown is taken from FleetTiming, so the help follows a change there. When the
    // option is not given, request.verifyWait is not set here.
    const QCommandLineOption verifyWait(
        QStringLiteral("verify-wait"),
        QStringLiteral("update: watch each updated module up to SECONDS for its new version (default %1; 0: not at all).")
            .arg(std::chrono::duration<double>(FleetTiming().verificationWait).count()),
        QStringLiteral("SECONDS"));
    const QCommandLineOption canary(QStringLiteral("canary"),
                                    QStringLiteral("update: the first N devices go first; the rest only once all N came back on the new firmware."),
                                    QStringLiteral("N"));
    const QCommandLineOption maxFailures(QStringLiteral("max-failures"),
                                         QStringLiteral("update: start no further device once N have failed."),
                                         QStringLiteral("N"));
    const QCommandLineOption force(QStringLiteral("force"),
                                   QStringLiteral("update: also a module that the ledger keeps back (waiting for its restart, or\n"
                                                  "its last update not taken)."));
    const QCommandLineOption ledger(QStringLiteral("ledger"),
                                    QStringLiteral("The ledger in FILE instead of the default one."),
                                    QStringLiteral("FILE"));
    const QCommandLineOption noLedger(QStringLiteral("no-ledger"), QStringLiteral("Write no ledger."));
    const QCommandLineOption ledgerReadOnly(QStringLiteral("ledger-read-only"),
                                            QStringLiteral("Read the ledger (its rules apply), but write and create nothing."));
    const QCommandLineOption retentionDays(
        QStringLiteral("retention-days"),
        QStringLiteral("Remove operations older than N days from the ledger, once a day (default %1; 0: keep all).")
            .arg(LedgerOptions::defaultRetentionDays),
        QStringLiteral("N"));
    const QCommandLineOption since(QStringLiteral("since"),
                                   QStringLiteral("history: operations started from TIME on (ISO 8601: a day, or a time\n"
                                                  "with Z or an offset; without a zone UTC)."),
                                   QStringLiteral("TIME"));
    const QCommandLineOption limit(QStringLiteral("limit"),
                                   QStringLiteral("history: the N newest operations (default 50 in the table, all in JSON; 0: all)."),
                                   QStringLiteral("N"));
    // An option that is defined above but missing from this list would be refused as unknown by
    // parse(). The help shows them in this order.
    parser.addOptions({help, version, listen, max, jobs, jsonOption, all, dryRun, devices, timeout, expectMin, noInput,
                       passwordFile, verifyWait, canary, maxFailures, force, ledger, noLedger, ledgerReadOnly,
                       retentionDays, since, limit});
    parser.addPositionalArgument(QStringLiteral("command"),
                                 QStringLiteral("scan, query, led, update, history, devices or forget"));
    parser.addPositionalArgument(QStringLiteral("target"), QStringLiteral("IPv4 or MAC address of a device"),
                                 QStringLiteral("[target...]"));

    // parse() reports a failure and leaves the rest to the caller, where process() would print the
    // message and end the program. An unknown option or a missing value is therefore told before
    // --help is looked at.
    if (!parser.parse(arguments))
        return usageError(parser.errorText());
    // Help and version are answered before a command is asked for, so neither needs one. The
    // result has output but no request, and its exit status stays 0. With both given, help wins.
    if (parser.isSet(help)) {
        ParsedCommandLine parsed;
        parsed.output = helpText(parser);
        return parsed;
    }
    if (parser.isSet(version)) {
        ParsedCommandLine parsed;
        parsed.output = QStringLiteral("%1 %2\n").arg(programNameText(), QStringLiteral(TAMSEL_VERSION));
        return parsed;
    }

    // The first positional argument is the command, wherever options stand around it; what remains
    // are the targets.
    QStringList positional = parser.positionalArguments();
    if (positional.isEmpty())
        return usageError(QStringLiteral("no command given"));
    const QString command = positional.takeFirst();

    CliRequest request;
    request.all = parser.isSet(all);
    request.dryRun = parser.isSet(dryRun);
    request.json = parser.isSet(jsonOption);
    request.noInput = parser.isSet(noInput);
    // value() gives an empty string for an option that was not given, and the last value for one
    // given twice.
    request.passwordFile = parser.value(passwordFile);
    const std::optional<CliCommand> named = commandNamed(command);
    if (!named)
        return usageError(QStringLiteral("unknown command '%1'").arg(terminalSafe(command)));
    request.command = *named;

    // Runs for every command, before the switch below asks whether the command takes targets at
    // all. "scan kitchen" is therefore told that kitchen is no address, not that scan takes no
    // targets.
    for (const QString &address : std::as_const(positional)) {
        const std::optional<QString> target = DeviceTarget::normalised(address);
        if (!target)
            return usageError(QStringLiteral("'%1' is neither an IPv4 nor a MAC address").arg(terminalSafe(address)));
        request.targets.append(*target);
    }
    // Every --devices file, in the order given.
    for (const QString &file : parser.values(devices)) {
        // The variant holds either the targets or, as a plain QString, the text of the problem.
        // The first file with a problem ends the reading, and the error has the code devices-file
        // instead of usage.
        std::variant<QStringList, QString> listed = readDevicesFile(file);
        if (const QString *problem = std::get_if<QString>(&listed))
            return failure(QStringLiteral("devices-file"), *problem, json);
        request.targets += std::get<QStringList>(listed);
    }
    // Done after both sources are joined, so that a device named on the command line and again in
    // a file is listed once. The first mention keeps its place, which keeps the order in which the
    // targets were given. Strings are compared exactly, so this relies on the addresses being
    // normalised before.
    request.targets.removeDuplicates();

    // Checks targets from the command line and from --devices files alike. There is no default
    // case: a new CliCommand passes without a rule on targets until it gets a case here.
    switch (request.command) {
    case CliCommand::Scan:
        if (!request.targets.isEmpty())
            return usageError(QStringLiteral("scan takes no targets; use query"));
        break;
    case CliCommand::Query:
        if (request.targets.isEmpty())
            return usageError(QStringLiteral("query needs at least one target"));
        break;
    case CliCommand::Led:
        if (request.targets.isEmpty())
            return usageError(QStringLiteral("led needs at least one target"));
        break;
    case CliCommand::Update:
        // Refuses both and neither. With --all and a target both sides are true; without either
        // both are false. Just one of the two makes the sides differ.
        if (request.all == !request.targets.isEmpty())
            return usageError(QStringLiteral("update needs either targets or --all"));
        break;
    case CliCommand::History:
        break;
    case CliCommand::Devices:
        if (!request.targets.isEmpty())
            return usageError(QStringLiteral("devices takes no targets; use history"));
        break;
    case CliCommand::Forget:
        // The empty list needs its own test, since all_of() is true for it. One IPv4 address among
        // several MAC addresses refuses the whole command, so nothing is forgotten in part.
        if (request.targets.isEmpty() || !std::all_of(request.targets.cbegin(), request.targets.cend(), DeviceTarget::isMacAddress))
            return usageError(QStringLiteral("forget needs the MAC addresses of the modules to forget"));
        break;
    }
    const bool update = request.command == CliCommand::Update;
    if (parser.isSet(dryRun) && !update && request.command != CliCommand::Led)
        return usageError(QStringLiteral("--dry-run is an option of update and led"));
    // Pointers keep the options from being copied into the list. names() holds the name without
    // dashes, so "query --canary 2" with a target is told "--canary is an option of update". A new
    // option for update alone belongs in this list, or other commands would accept it silently.
    for (const QCommandLineOption *updateOnly : {&all, &verifyWait, &canary, &maxFailures, &force}) {
        if (!update && parser.isSet(*updateOnly))
            return usageError(QStringLiteral("--%1 is an option of update").arg(updateOnly->names().constFirst()));
    }
    for (const QCommandLineOption *historyOnly : {&since, &limit}) {
        if (request.command != CliCommand::History && parser.isSet(*historyOnly))
            return usageError(QStringLiteral("--%1 is an option of history").arg(historyOnly->names().constFirst()));
    }
    // Writing no ledger contradicts naming one, reading one, and the commands that are about the
    // ledger itself.
    if (parser.isSet(noLedger) && (isLedgerCommand(request.command) || parser.isSet(ledger) || parser.isSet(ledgerReadOnly)))
        return usageError(
            QStringLiteral("--no-ledger goes with neither --ledger, --ledger-read-only nor history, devices and forget"));
    if (parser.isSet(ledgerReadOnly) && request.command == CliCommand::Forget)
        return usageError(QStringLiteral("--ledger-read-only does not go with forget, which writes the ledger"));
    // A real update would change modules off the record.
    if (parser.isSet(ledgerReadOnly) && request.command == CliCommand::Update && !parser.isSet(dryRun))
        return usageError(QStringLiteral("--ledger-read-only goes with update only as a dry run: no module is changed "
                                         "off the record"));
    // Refused wherever the ledger is not written, since removing old operations is a write. The
    // mode is checked before the number, so a wrong number with history is told as the wrong
    // command.
    if (parser.isSet(retentionDays)) {
        const bool reads = request.command == CliCommand::History || request.command == CliCommand::Devices;
        if (reads || parser.isSet(noLedger) || parser.isSet(ledgerReadOnly))
            return usageError(QStringLiteral("--retention-days goes with the commands that write the ledger: scan, query, "
                                             "led, update and forget, without --no-ledger or --ledger-read-only"));
        const std::optional<std::chrono::days> days = LedgerOptions::retentionFromText(parser.value(retentionDays));
        if (!days)
            return usageError(QStringLiteral("--retention-days wants a number of days from 0 to %1")
                                  .arg(LedgerOptions::longestRetentionDays));
        // The count is narrowed to int, which holds because of the upper limit that
        // longestRetentionDays names. 0 is a real setting, keep all, and not the same as the
        // option being absent.
        request.retentionDays = int(days->count());
    }
    request.noLedger = parser.isSet(noLedger);
    request.ledgerReadOnly = parser.isSet(ledgerReadOnly);
    request.ledgerPath = parser.value(ledger);
    request.force = parser.isSet(force);
    // seconds() cannot be used here because it refuses 0, which for this option means not to watch
    // at all. The negated comparison turns NaN away again. "0.25" becomes 250 ms.
    if (parser.isSet(verifyWait)) {
        bool ok = false;
        const double value = parser.value(verifyWait).toDouble(&ok);
        if (!ok || !(value >= 0) || value > maxListenSeconds)
            return usageError(QStringLiteral("--verify-wait wants seconds from 0 to %1").arg(maxListenSeconds));
        request.verifyWait = std::chrono::milliseconds(std::llround(value * 1000));
    }
    if (parser.isSet(canary)) {
        // The optional is stored first and tested after: empty here means a bad number, since the
        // option was given. The number is not compared with how many targets there are.
        request.canary = boundedNumber(parser.value(canary), 1, highestMaxDevices);
        if (!request.canary)
            return usageError(QStringLiteral("--canary wants a number from 1 to %1").arg(highestMaxDevices));
    }
    if (parser.isSet(maxFailures)) {
        request.maxFailures = boundedNumber(parser.value(maxFailures), 1, highestMaxDevices);
        if (!request.maxFailures)
            return usageError(QStringLiteral("--max-failures wants a number from 1 to %1").arg(highestMaxDevices));
    }
    // An invalid QDateTime stands for text that could not be read. Whether the command is history
    // was settled above.
    if (parser.isSet(since)) {
        request.since = sinceTime(parser.value(since));
        if (!request.since.isValid())
            return usageError(QStringLiteral("--since wants a date or a time in ISO 8601, as 2026-12-17, "
                                             "2026-12-17T10:00:00Z or 2026-12-17T11:00:00+01:00"));
    }
    if (parser.isSet(limit)) {
        // 0 is allowed and means all. Without the option request.limit is not touched here,
        // because the default differs between the table and JSON.
        const std::optional<int> value = boundedNumber(parser.value(limit), 0, std::numeric_limits<int>::max());
        if (!value)
            return usageError(QStringLiteral("--limit wants a number from 0 (all) on"));
        request.limit = *value;
    }

    // Needs both options read, so it comes after them. It tests whether each was given, not its
    // value, and && keeps an absent wait from being dereferenced. A canary count without
    // --verify-wait is not checked here.
    if (request.canary && request.verifyWait && !RunPolicy::canariesCanPass(request.dryRun, *request.verifyWait))
        return usageError(QStringLiteral("--canary needs the updated modules watched: a canary passes only once it "
                                         "announced its new firmware, which --verify-wait 0 never lets it"));

    // The default goes in first and is replaced when the option is given, as for the devices, the
    // minimum and the jobs below. 0 is refused by seconds().
    request.listen = FleetLimits::defaultListenTime();
    if (parser.isSet(listen)) {
        const std::optional<std::chrono::milliseconds> value = seconds(parser.value(listen), maxListenSeconds);
        if (!value)
            return usageError(QStringLiteral("--listen wants seconds from 0.001 to %1").arg(maxListenSeconds));
        request.listen = *value;
    }
    // There is no default: without the option request.timeout is not set here.
    if (parser.isSet(timeout)) {
        request.timeout = seconds(parser.value(timeout), maxTimeoutSeconds);
        if (!request.timeout)
            return usageError(QStringLiteral("--timeout wants seconds from 0.001 to %1").arg(maxTimeoutSeconds));
    }

    request.maxDevices = defaultMaxDevices;
    if (parser.isSet(max)) {
        const std::optional<int> value = boundedNumber(parser.value(max), 1, highestMaxDevices);
        if (!value)
            return usageError(QStringLiteral("--max wants a number from 1 to %1").arg(highestMaxDevices));
        request.maxDevices = *value;
    }
    // The default depends on --all, so request.all has to be set by now. 0 is accepted, which lets
    // a user drop the minimum that update --all has by default.
    request.expectMin = FleetLimits::defaultExpectMin(request.all);
    if (parser.isSet(expectMin)) {
        const std::optional<int> value = boundedNumber(parser.value(expectMin), 0, highestMaxDevices);
        if (!value)
            return usageError(QStringLiteral("--expect-min wants a number from 0 to %1").arg(highestMaxDevices));
        request.expectMin = *value;
    }

    // The default depends on the command, but a number given by the user has the same range, 1 to
    // maxJobs, for all of them.
    request.jobs = request.command == CliCommand::Update ? defaultUpdateJobs : defaultQueryJobs;
    if (parser.isSet(jobs)) {
        const std::optional<int> value = boundedNumber(parser.value(jobs), 1, maxJobs);
        if (!value)
            return usageError(QStringLiteral("--jobs wants a number from 1 to %1").arg(maxJobs));
        request.jobs = *value;
    }

    // Reached when every check has passed. error stays empty and exitStatus 0; the set request
    // tells the caller that there is something to run.
    ParsedCommandLine parsed;
    parsed.json = request.json;
    parsed.request = request;
    return parsed;
}
