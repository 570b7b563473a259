// SPDX-License-Identifier: MIT
#include "ExchangeAccount.h"

#include <algorithm>
#include <numeric>

namespace {
using std::chrono::milliseconds;

QString millis(milliseconds value)
{
    return QString::number(value.count());
}
} // namespace

ExchangeAccount::ExchangeAccount(const ProtocolTiming &timing) : wait(timing)
{
    // The order of these calls is the order of the terms in formula(), and each name is the key
    // that item() searches for, so a renamed entry must be renamed where it is counted too.
    const auto add = [this](const QString &what, milliseconds each, const QString &eachText) {
        items.push_back({what, each, eachText, 0});
    };
    add(QStringLiteral("empty announcement poll"), wait.emptyPollPause, millis(wait.emptyPollPause));
    // One login costs the probe pause and two escape pauses: 1000, 250 and 250 ms make 1500 ms,
    // with the parts kept apart in the text.
    add(QStringLiteral("login"), wait.probePause + 2 * wait.escapePause,
        millis(wait.probePause) + u'+' + millis(wait.escapePause) + u'+' + millis(wait.escapePause));
    add(QStringLiteral("query"), wait.commandPause, millis(wait.commandPause));
    add(QStringLiteral("settings command"), wait.commandPause, millis(wait.commandPause));
    add(QStringLiteral("ping"), wait.pingAnswerPause, millis(wait.pingAnswerPause));
    add(QStringLiteral("ls or boot image"), wait.listingPause, millis(wait.listingPause));
    // An attempt is charged three steps, which the text shows as a product instead of a sum.
    add(QStringLiteral("download attempt"), 3 * wait.downloadStep, QStringLiteral("3x") + millis(wait.downloadStep));
    add(QStringLiteral("update end"), wait.endPause, millis(wait.endPause));
}

// The name must be exactly one that the constructor added, since the search result is dereferenced
// without a test for the end.
ExchangeAccount::Item &ExchangeAccount::item(const QString &what)
{
    return *std::find_if(items.begin(), items.end(), [&](const Item &entry) { return entry.what == what; });
}

// Commands without arguments must match whole, those with arguments by their prefix including the
// space. Counts add up over calls, so one account can cover several sessions.
void ExchangeAccount::addModuleCommands(const QStringList &lines)
{
    for (const QString &line : lines) {
        if (line == u"$$$") {
            // The probe pause before it, and the pauses on either side of it.
            ++item(QStringLiteral("login")).count;
        } else if (line == u"get mac" || line == u"show io" || line == u"get wlan") {
            ++item(QStringLiteral("query")).count;
        } else if (line.startsWith(u"set ")) {
            // One poll: the simulated module acknowledges in the first receive.
            ++item(QStringLiteral("settings command")).count;
        } else if (line.startsWith(u"ping ")) {
            ++item(QStringLiteral("ping")).count;
        } else if (line == u"ls" || line.startsWith(u"boot image ")) {
            ++item(QStringLiteral("ls or boot image")).count;
        } else if (line == u"ftp update") {
            ++item(QStringLiteral("download attempt")).count;
        } else {
            // Such a line adds no time, so total() covers the whole exchange only while
            // unaccounted() is empty.
            unknownLines.append(line);
        }
    }
}

void ExchangeAccount::addEmptyAnnouncementPolls(int count)
{
    item(QStringLiteral("empty announcement poll")).count += count;
}

void ExchangeAccount::addUpdateEnd()
{
    ++item(QStringLiteral("update end")).count;
}

std::chrono::milliseconds ExchangeAccount::total() const
{
    // Two logins of 1500 ms and one query of 300 ms would give 3300 ms. The start value is typed
    // as milliseconds because accumulate sums in the type of its start value.
    return std::accumulate(items.begin(), items.end(), milliseconds(0),
                           [](milliseconds sum, const Item &entry) { return sum + entry.count * entry.each; });
}

QString ExchangeAccount::formula() const
{
    QStringList terms;
    for (const Item &entry : items) {
        if (entry.count > 0)
            terms.append(QStringLiteral("%1 x %2 (%3 ms)").arg(entry.count).arg(entry.what, entry.eachText));
    }
    // Entries that never occurred are left out above, so an account without any pause would be an
    // empty text; it reads "0" instead.
    return terms.isEmpty() ? QStringLiteral("0") : terms.join(QStringLiteral(" + "));
}
