// SPDX-License-Identifier: MIT
#include "cli/LedgerCommands.h"

#include "cli/CliProgram.h"
#include "cli/CliRequest.h"
#include "cli/Console.h"
#include "cli/ExitStatus.h"
#include "cli/LedgerReport.h"
#include "cli/ProgramName.h"
#include "cli/Refusal.h"
#include "fleet/RunPolicy.h"
#include "ledger/Ledger.h"

namespace {

class LedgerCommand {
public:
    LedgerCommand(const CliRequest &asked, CliContext &around)
        : request(asked), context(around), path(around.ledgerPathFor(asked)), ledger(path)
    {
    }

    int run()
    {
        switch (request.command) {
        case CliCommand::History:
            return history();
        case CliCommand::Devices:
            return devices();
        default:
            return forget();
        }
    }

private:
    int history()
    {
        HistoryFilter filter;
        filter.targets = request.targets;
        filter.since = request.since;
        filter.limit = request.limit;
        const auto read = ledger.history(filter);
        if (!read.ok())
            return cannotUse(read.error());
        tellNotices();
        print(LedgerReport::historyTable(read.value()), LedgerReport::historyJson(path, read.value()));
        return ExitStatus::AllWell;
    }

    int devices()
    {
        const auto read = ledger.devices();
        if (!read.ok())
            return cannotUse(read.error());
        QList<LedgerReport::Device> listed;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const RunPolicy policy;
        for (const DeviceRecord &record : read.value()) {
            LedgerReport::Device device{record, std::nullopt, std::nullopt};
            if (const auto kept = policy.keptBack(record.latestUpdate, record.version, now))
                (kept->result == Result::Held ? device.heldSince : device.pendingSince) = kept->since;
            listed.append(device);
        }
        tellNotices();
        print(LedgerReport::devicesTable(listed), LedgerReport::devicesJson(path, listed));
        return ExitStatus::AllWell;
    }

    int forget()
    {
        QStringList forgotten;
        QStringList unknown;
        for (const QString &mac : request.targets) {
            const auto removed = ledger.forget(mac);
            if (!removed.ok())
                return cannotUse(removed.error());
            (removed.value() ? forgotten : unknown).append(mac);
        }
        tellNotices();
        print(LedgerReport::forgetText(forgotten, unknown), LedgerReport::forgetJson(path, forgotten, unknown));
        return unknown.isEmpty() ? ExitStatus::AllWell : ExitStatus::SomeFailed;
    }

    void print(const QString &text, const QByteArray &json)
    {
        context.console.out(request.json ? QString::fromUtf8(json) : text);
    }

    void tellNotices()
    {
        for (const QString &notice : ledger.takeNotices())
            context.console.err(QStringLiteral("%1: %2\n").arg(programNameText(), notice));
    }

    int cannotUse(const LedgerError &error)
    {
        tellNotices();
        return refuse(context.console, request.json, QStringLiteral("ledger"), error.message,
                      ExitStatus::UsageOrSettings);
    }

    const CliRequest &request;
    CliContext &context;
    const QString path;
    Ledger ledger;
};

} // namespace

int runLedgerCommand(const CliRequest &request, CliContext &context)
{
    return LedgerCommand(request, context).run();
}
