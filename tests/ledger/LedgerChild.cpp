// SPDX-License-Identifier: MIT
// Another process on a ledger, for the tests:
//   ledger_child hold LEDGER MAC         begins an update of MAC, prints "begun ID",
//                                        then waits for its standard input to end
//   ledger_child write LEDGER PREFIX N   records N devices PREFIX:00, PREFIX:01, ...
//                                        each with a sighting and an ended update;
//                                        prints "done", or the first error and ends with 1
#include "channel/OutcomeWords.h"
#include "ledger/Ledger.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

int fail(const QString &message)
{
    std::fprintf(stderr, "ledger_child: %s\n", qPrintable(message));
    return 1;
}

LedgerResult<qint64> beginUpdate(Ledger &ledger, const QString &mac)
{
    OperationStart start;
    start.kind = OutcomeWords::kindOf(Operation::Update, false);
    start.macAddress = mac;
    return ledger.beginOperation(start);
}

int hold(Ledger &ledger, const QString &mac)
{
    const LedgerResult<qint64> id = beginUpdate(ledger, mac);
    if (!id.ok())
        return fail(id.error().message);
    std::printf("begun %lld\n", static_cast<long long>(id.value()));
    std::fflush(stdout);
    for (std::string line; std::getline(std::cin, line);) {
    }
    return 0;
}

int write(Ledger &ledger, const QString &prefix, int count)
{
    for (int i = 0; i < count; ++i) {
        const QString mac = QStringLiteral("%1:%2").arg(prefix).arg(i, 2, 16, QLatin1Char('0'));
        DeviceSighting sighting;
        sighting.macAddress = mac;
        sighting.version = QStringLiteral("2.38.3");
        if (const LedgerStatus seen = ledger.recordSighting(sighting); !seen.ok())
            return fail(seen.error().message);
        const LedgerResult<qint64> id = beginUpdate(ledger, mac);
        if (!id.ok())
            return fail(id.error().message);
        OperationEnd end;
        end.result = QStringLiteral("updated");
        if (const LedgerStatus ended = ledger.completeOperation(id.value(), end); !ended.ok())
            return fail(ended.error().message);
    }
    std::printf("done\n");
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() == 4 && arguments.at(1) == QStringLiteral("hold")) {
        Ledger ledger(arguments.at(2));
        return hold(ledger, arguments.at(3));
    }
    if (arguments.size() == 5 && arguments.at(1) == QStringLiteral("write")) {
        Ledger ledger(arguments.at(2));
        return write(ledger, arguments.at(3), arguments.at(4).toInt());
    }
    return fail(QStringLiteral("usage: ledger_child hold LEDGER MAC | write LEDGER PREFIX COUNT"));
}
