// SPDX-License-Identifier: MIT
#include "cli/LedgerCommands.h"

#include "cli/AlignedColumns.h"
#include "cli/CliProgram.h"
#include "cli/CliRequest.h"
#include "cli/Console.h"
#include "cli/ExitStatus.h"
#include "cli/LedgerReport.h"
#include "cli/ProgramName.h"
#include "cli/Refusal.h"
#include "fleet/RunPolicy.h"
#include "ledger/Ledger.h"
#include "update/FirmwareSettings.h"

namespace {

// The table's rows when --limit does not say: a person reads the newest.
constexpr int tableRowsByDefault = 50;
// Standard output takes history in pieces of about this size.
constexpr qsizetype outputPiece = 64 * 1024;

// history and devices only read: nothing is set aside, and no retention runs.
LedgerOptions readingOptions(const CliRequest &request)
{
    LedgerOptions options;
    options.readOnly = request.ledgerReadOnly;
    options.maySetAside = false;
    return options;
}

// One command's run over one open ledger. The object lives for a single run(): runLedgerCommand()
// builds it as a temporary, so the references it keeps to the request and the context stay valid
// until the status is returned.
class LedgerCommand {
public:
    LedgerCommand(const CliRequest &asked, CliContext &around, const LedgerOptions &options)
        : request(asked), context(around), path(around.ledgerPathFor(asked)), ledger(path, options)
    {
    }

    int run()
    {
        // Everything that is neither history nor devices ends in forget(), which removes records.
        // A further command that only reads needs its own case here.
        switch (request.command) {
        case CliCommand::History:
            return request.json ? historyJson() : historyTable();
        case CliCommand::Devices:
            return devices();
        default:
            return forget();
        }
    }

private:
    // A limit of 0 stands for no limit: historyJson() passes it when --limit is missing, and the
    // table's hint offers it to the user as "all".
    HistoryFilter filter(int limit) const
    {
        HistoryFilter asked;
        asked.targets = request.targets;
        asked.since = request.since;
        asked.limit = limit;
        return asked;
    }

    // Two passes over one state of the ledger: every row measured, then each
    // written as it is read, so that memory stays flat whatever the ledger
    // holds and the columns line up as in a table made at once. Until the
    // first piece is out, an error is still the one refusal of the run.
    int historyTable()
    {
        const int limit = request.limit.value_or(tableRowsByDefault);
        // One more than shown tells whether the default cut the list.
        const bool byDefault = !request.limit.has_value();
        // The heading is measured like a row, so that a column is never narrower than its title.
        const QStringList heading = LedgerReport::historyHeading();
        AlignedColumns columns;
        columns.measure(heading);
        qsizetype rows = 0;
        bool cut = false;
        const auto measure = [&](const OperationRecord &operation) {
            // Without --limit the ledger is asked for 51 operations. If a 51st arrives, rows is
            // already 50: the list is marked as cut and the pass stops before that row is counted
            // or measured, so it cannot widen a column that never shows it. With an explicit
            // --limit this test never holds, since the user chose the cut.
            if (byDefault && rows == limit) {
                cut = true;
                return false;
            }
            ++rows;
            columns.measure(LedgerReport::historyRow(operation));
            return true;
        };
        QString pending;
        bool headed = false;
        bool sent = false;
        const auto write = [&](const OperationRecord &operation) {
            // The heading waits for the first row of the second pass, because the column widths
            // are final only once the first pass has measured every row. By then it is also known
            // whether the default cut the list.
            if (!headed) {
                if (cut)
                    context.console.err(QStringLiteral("%1: the newest %2 operations; --limit N shows more, --limit 0 all\n")
                                            .arg(programNameText())
                                            .arg(limit));
                pending = columns.line(heading);
                headed = true;
            }
            // Counts down what the first pass counted up, so that exactly the measured rows are
            // written. With 51 operations read by default, rows starts at 50, fifty rows go out,
            // and the 51st finds 0 and ends the pass.
            if (rows-- == 0)
                return false;
            pending += columns.line(LedgerReport::historyRow(operation));
            // From the first piece on, part of the table is out and an error can no longer be told
            // as a refusal; sent records that. The exchange leaves pending empty for the next
            // piece.
            if (pending.size() >= outputPiece) {
                context.console.out(std::exchange(pending, {}));
                sent = true;
            }
            return true;
        };
        const LedgerStatus read = ledger.eachOperationTwice(filter(byDefault ? limit + 1 : limit), measure, write);
        if (!read.ok() && !sent)
            return cannotUse(read.error());
        // The rest that never filled a piece goes out here, rows read before a late error
        // included. When there was no operation, write never ran and the heading stands alone.
        context.console.out(headed ? pending : columns.line(heading));
        tellNotices();
        if (!read.ok()) {
            context.console.err(QStringLiteral("%1: %2; the list is cut short\n").arg(programNameText(), read.error().message));
            return ExitStatus::UsageOrSettings;
        }
        return ExitStatus::AllWell;
    }

    // Each operation is written as it is read: memory stays flat whatever
    // the ledger holds. Until the first piece is out, an error is still the
    // one document of the run.
    int historyJson()
    {
        QByteArray pending = LedgerReport::historyJsonStart(path);
        bool first = true;
        bool sent = false;
        // Unlike the table, JSON has no default cut: without --limit the limit is 0 and every
        // operation is written.
        const LedgerStatus read = ledger.eachOperation(filter(request.limit.value_or(0)), [&](const OperationRecord &operation) {
            pending += LedgerReport::historyJsonOperation(operation, first);
            first = false;
            // Tested only after a whole operation was added, so a piece never ends inside a UTF-8
            // character and can be converted by itself.
            if (pending.size() >= outputPiece) {
                context.console.out(QString::fromUtf8(std::exchange(pending, {})));
                sent = true;
            }
            return true;
        });
        // Nothing is out yet, so the started document in pending is dropped and the refusal
        // becomes the one document.
        if (!read.ok() && !sent)
            return cannotUse(read.error());
        // The list and the document are closed even after a late error, so that what was written
        // still parses as JSON. That it is cut short shows on the error output and in the status.
        context.console.out(QString::fromUtf8(pending + LedgerReport::historyJsonEnd()));
        tellNotices();
        if (!read.ok()) {
            context.console.err(QStringLiteral("%1: %2; the list is cut short\n").arg(programNameText(), read.error().message));
            return ExitStatus::UsageOrSettings;
        }
        return ExitStatus::AllWell;
    }

    int devices()
    {
        const auto read = ledger.devices();
        if (!read.ok())
            return cannotUse(read.error());
        QList<LedgerReport::Device> listed;
        // Taken once, so that every device is judged against the same moment.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const RunPolicy policy;
        for (const DeviceRecord &record : read.value()) {
            LedgerReport::Device device{record, std::nullopt, std::nullopt};
            // A device that the policy keeps back gets exactly one of the two times: heldSince
            // when the result is Held, pendingSince for any other result. A device not kept back
            // has neither.
            if (const auto kept = policy.keptBack(record.latestUpdate, record.version, now))
                (kept->result == Result::Held ? device.heldSince : device.pendingSince) = kept->since;
            listed.append(device);
        }
        tellNotices();
        if (request.json)
            context.console.out(QString::fromUtf8(LedgerReport::devicesJson(path, listed)));
        else
            context.console.out(LedgerReport::devicesTable(listed));
        return ExitStatus::AllWell;
    }

    int forget()
    {
        QStringList forgotten;
        QStringList unknown;
        // Addresses are removed one by one. The first error ends the command, and the refusal then
        // takes the place of both lists.
        for (const QString &mac : request.targets) {
            const auto removed = ledger.forget(mac);
            if (!removed.ok())
                return cannotUse(removed.error());
            (removed.value() ? forgotten : unknown).append(mac);
        }
        tellNotices();
        print(LedgerReport::forgetText(forgotten, unknown), LedgerReport::forgetJson(path, forgotten, unknown));
        // An address not on record makes the status SomeFailed, even when all the others were
        // forgotten.
        return unknown.isEmpty() ? ExitStatus::AllWell : ExitStatus::SomeFailed;
    }

    void print(const QString &text, const QByteArray &json)
    {
        context.console.out(request.json ? QString::fromUtf8(json) : text);
    }

    void tellNotices()
    {
        for (const LedgerNotice &notice : ledger.takeNotices())
            context.console.err(QStringLiteral("%1: %2\n").arg(programNameText(), notice.message));
    }

    // Tells the notices itself, so a caller returns its status without calling tellNotices()
    // first; each way out of a command tells them once.
    int cannotUse(const LedgerError &error)
    {
        tellNotices();
        return refuse(context.console, request.json, QStringLiteral("ledger"), error.message,
                      ExitStatus::UsageOrSettings);
    }

    const CliRequest &request;
    CliContext &context;
    // Must stay declared before ledger: members are initialised in the order of declaration, and
    // ledger is built from path.
    const QString path;
    Ledger ledger;
};

} // namespace

RunLedgerOptions ledgerOptionsFor(const CliRequest &request, const FirmwareSettings &settings)
{
    RunLedgerOptions run;
    run.options.readOnly = request.ledgerReadOnly;
    // A dry run changes no module, so it counts as a reading run here and may not set a damaged
    // file aside.
    const bool changesModules = (request.command == CliCommand::Update || request.command == CliCommand::Led) && !request.dryRun;
    run.options.maySetAside = !request.ledgerReadOnly && (changesModules || request.command == CliCommand::Forget);
    // The option is looked at first, and the setting is then not even parsed: a malformed
    // LedgerRetentionDays is no problem for a run that gives --retention-days. Both tests ask
    // whether a value is present, so 0 days counts as a choice and does not fall back to the
    // default.
    if (request.retentionDays) {
        run.options.retention = std::chrono::days(*request.retentionDays);
    } else if (!settings.ledgerRetentionDays.isEmpty()) {
        if (const std::optional<std::chrono::days> days = LedgerOptions::retentionFromText(settings.ledgerRetentionDays))
            run.options.retention = *days;
        else
            run.problem = QStringLiteral("%1: LedgerRetentionDays wants a number of days from 0 to %2")
                              .arg(settings.ledgerRetentionDaysSetAt)
                              .arg(LedgerOptions::longestRetentionDays);
    }
    return run;
}

int runLedgerCommand(const CliRequest &request, CliContext &context)
{
    // The reading commands return before the settings are loaded, so a wrong LedgerRetentionDays
    // cannot keep anyone from looking at the ledger.
    if (request.command != CliCommand::Forget)
        return LedgerCommand(request, context, readingOptions(request)).run();
    // The problem is checked before a LedgerCommand exists, as its constructor is what creates the
    // Ledger.
    const RunLedgerOptions forgetting = ledgerOptionsFor(request, context.loadSettings());
    if (!forgetting.problem.isEmpty())
        return refuse(context.console, request.json, QStringLiteral("settings"), forgetting.problem,
                      ExitStatus::UsageOrSettings);
    return LedgerCommand(request, context, forgetting.options).run();
}
