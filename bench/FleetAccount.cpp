// SPDX-License-Identifier: MIT
#include "FleetAccount.h"

#include "BenchReport.h"

#include <algorithm>

namespace {

// Each "$$$" starts a new group and stays in it as the first line, so the login is charged to its
// own session. Lines before the first "$$$" form a group too: a, $$$, b gives [a] and [$$$, b].
QList<QStringList> sessions(const QStringList &lines)
{
    QList<QStringList> split;
    for (const QString &line : lines) {
        if (line == u"$$$" || split.isEmpty())
            split.append(QStringList{});
        split.last().append(line);
    }
    return split;
}

} // namespace

void SlowestSession::add(const ExchangeAccount &candidate)
{
    // Counts every session, also one that is not the slowest. On a tie the earlier account stays.
    ++devices;
    if (!account || candidate.total() > account->total())
        account = candidate;
}

double SlowestSession::eachMs() const
{
    // Zero without a session, so that a kind that did not occur adds nothing to the prescribed
    // time.
    return account ? static_cast<double>(account->total().count()) : 0.0;
}

QString SlowestSession::formula() const
{
    return account ? account->formula() : QStringLiteral("0");
}

int rounds(int devices, int jobs)
{
    // Division rounded up in integers: 192 devices with 64 jobs give 255 / 64 = 3 rounds, 193 give
    // 256 / 64 = 4. No devices give 0; jobs must be above zero.
    return (devices + jobs - 1) / jobs;
}

FleetAccount::FleetAccount(const QHash<QString, QStringList> &received, bool updatesEnd)
{
    for (auto module = received.begin(); module != received.end(); ++module) {
        int queried = 0;
        int updated = 0;
        for (const QStringList &session : sessions(module.value())) {
            // A new account per session, because the slowest session is sought, not the sum over a
            // module.
            ExchangeAccount account(timing());
            account.addModuleCommands(session);
            if (!account.unaccounted().isEmpty())
                fail(QStringLiteral("lines without a prescribed wait: ") + account.unaccounted().join(u", "));
            const bool pinged = std::any_of(session.begin(), session.end(),
                                            [](const QString &line) { return line.startsWith(u"ping "); });
            if (pinged) {
                // The closing pause leaves no command line behind, so it cannot be found in the
                // received lines and the caller has to say whether it took place.
                if (updatesEnd)
                    account.addUpdateEnd();
                updates.add(account);
                ++updated;
            } else {
                queries.add(account);
                ++queried;
            }
        }
        // SlowestSession counts sessions, while rounds() needs devices; at most one session of
        // each kind per module keeps the two numbers equal.
        if (queried > 1 || updated > 1)
            fail(QStringLiteral("%1 was queried %2 times and updated %3 times (another program on the real ports?)")
                     .arg(module.key())
                     .arg(queried)
                     .arg(updated));
    }
}

double FleetAccount::prescribedMs(std::chrono::milliseconds listening, int jobs) const
{
    // Each round is charged as its slowest session. With 1000 ms of listening, 256 queried, 192
    // updated and 64 jobs this is 1000 + 4 x query + 3 x update.
    return static_cast<double>(listening.count()) + rounds(queries.devices, jobs) * queries.eachMs()
           + rounds(updates.devices, jobs) * updates.eachMs();
}

QString FleetAccount::prescribedFormula(std::chrono::milliseconds listening, int jobs) const
{
    QString formula = QStringLiteral("%1 ms listening (each module announces once) + ceil(%2/%3) x [one query: %4]")
                          .arg(listening.count())
                          .arg(queries.devices)
                          .arg(jobs)
                          .arg(queries.formula());
    if (updates.devices > 0)
        formula += QStringLiteral(" + ceil(%1/%2) x [one device: %3]").arg(updates.devices).arg(jobs).arg(updates.formula());
    return formula;
}
