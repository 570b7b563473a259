// SPDX-License-Identifier: MIT
#include "cli/LedgerReport.h"

#include "channel/OutcomeWords.h"
#include "channel/TextId.h"
#include "channel/TextTable.h"
#include "cli/AlignedColumns.h"
#include "cli/CliRequest.h"
#include "cli/OutcomeTexts.h"
#include "cli/ReportJson.h"
#include "cli/TerminalText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <optional>

namespace LedgerReport {

namespace {
// The state's fixed word for JSON; the table uses loadText() for its states instead, in
// historyRow().
QString state(OperationState state)
{
    switch (state) {
    case OperationState::Ended:
        return QStringLiteral("ended");
    case OperationState::Running:
        return QStringLiteral("running");
    case OperationState::Interrupted:
        return QStringLiteral("interrupted");
    }
    // Reached only by a value outside the enumeration. ObjectText::text() writes the empty string
    // as null.
    return {};
}

// A word the ledger keeps as a person reads it; a word this program does not
// know (a later version's) as it stands.
template <typename Value, std::size_t Count>
QString readable(const QString &word, const Value (&values)[Count])
{
    // Compares the stored word with the word of each listed value, so a value left out of the
    // array is shown as its raw word and not as its text.
    for (const Value value : values) {
        if (OutcomeWords::of(value) == word)
            return OutcomeTexts::of(value);
    }
    return word.isEmpty() ? QStringLiteral("-") : terminalSafe(word);
}

QString operationText(const QString &kind)
{
    // The stored kind folds the operation and its dry run into one word, so it is compared with
    // what kindOf() makes of each pair.
    if (kind == OutcomeWords::kindOf(Operation::Update, false))
        return loadText(TextId::OperationUpdate);
    if (kind == OutcomeWords::kindOf(Operation::Update, true))
        return loadText(TextId::OperationDryRun);
    if (kind == OutcomeWords::kindOf(Operation::LedCheck, false))
        return loadText(TextId::OperationLedCheck);
    return terminalSafe(kind);
}

// Shown in UTC, whatever the zone of the value passed in, to match the times in the JSON. An
// invalid time, one that was never set, becomes a dash.
QString shown(const QDateTime &time)
{
    return time.isValid() ? time.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QStringLiteral("-");
}

// What devicesTable() hands to readable(). A new access mode must be added here to appear by its
// readable text.
constexpr AccessMode allAccessModes[] = {AccessMode::AdHoc, AccessMode::AccessPoint, AccessMode::Infrastructure,
                                         AccessMode::PasswordLocked};

QString orDash(const QString &text)
{
    return text.isEmpty() ? QStringLiteral("-") : terminalSafe(text);
}

// listStart() cuts and continues this layout by hand, and ObjectText indents to fit it: both
// depend on the four spaces a level that Indented gives.
QByteArray indented(const QJsonObject &root)
{
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}
} // namespace

// Nine titles in the order of historyRow()'s cells; a column added, moved or removed here needs
// the same change there.
QStringList historyHeading()
{
    return {loadText(TextId::StartedColumn),    loadText(TextId::OperationColumn), loadText(TextId::IpAddressColumn),
            loadText(TextId::MacAddressColumn), loadText(TextId::DeviceNameColumn), loadText(TextId::BeforeColumn),
            loadText(TextId::ResultColumn),     loadText(TextId::VerificationColumn), loadText(TextId::AfterColumn)};
}

QStringList historyRow(const OperationRecord &operation)
{
    // Only an ended operation shows its stored result. A running one shows its state, and an
    // interrupted one also says whether the module was changed, since that decides what state the
    // device may be in.
    QString result;
    if (operation.state == OperationState::Running)
        result = loadText(TextId::OperationRunning);
    else if (operation.state == OperationState::Interrupted)
        result = QStringLiteral("%1 (%2)").arg(loadText(TextId::OperationInterrupted),
                                               loadText(operation.changed ? TextId::ModuleChanged : TextId::ModuleNotChanged));
    else
        result = readable(operation.result, OutcomeWords::allResults);
    // Added whatever the state, so an interrupted operation with a reason has two brackets: first
    // the one about the module, then the reason.
    if (!operation.reasonCode.isEmpty())
        result += QStringLiteral(" (%1)").arg(readable(operation.reasonCode, OutcomeWords::allReasons));
    QString verification = readable(operation.verification, OutcomeWords::allVerifications);
    // A verification that came from a sighting is wrapped in the VerifiedLater text, with the
    // plain verification in its placeholder.
    if (operation.verifiedBy == OutcomeWords::of(VerifiedBy::Sighting))
        verification = loadText(TextId::VerifiedLater).arg(verification);
    return {shown(operation.started), operationText(operation.kind), orDash(operation.ipAddress),
            orDash(operation.macAddress), orDash(operation.name), orDash(operation.versionBefore), result,
            verification, orDash(operation.versionAfter)};
}

namespace {

// One object of a list in history's or devices' JSON, written as text: the
// document of a large ledger holds millions of them, and building each as a
// QJsonObject took most of the time. The caller gives the members in the
// order QJsonObject gives them (by name); they are nested as
// QJsonDocument::Indented nests them in the list.
class ObjectText {
public:
    // Opens the object at the list's depth; the destructor closes it. While one exists, nothing
    // else may append to the same array, and the text is complete only once the object is gone.
    explicit ObjectText(QByteArray &into) : out(into) { out += "        {"; }
    ~ObjectText() { out += "\n        }"; }
    // A copy would append a second closing brace when destroyed.
    ObjectText(const ObjectText &) = delete;
    ObjectText &operator=(const ObjectText &) = delete;

    // An empty string is written as null, so a reader of the JSON cannot tell a missing value from
    // an empty one.
    void text(const char *name, const QString &value)
    {
        member(name);
        if (value.isEmpty())
            out += "null";
        else
            quoted(value);
    }
    void time(const char *name, const QDateTime &value)
    {
        member(name);
        if (!value.isValid()) {
            out += "null";
            return;
        }
        // Converted first, because the stamp ends in a fixed Z. Fractions of a second are left
        // out.
        const QDateTime utc = value.toUTC();
        const QDate date = utc.date();
        const QTime clock = utc.time();
        // "yyyy-MM-ddTHH:mm:ssZ", as Qt::ISODate writes it, digit by digit.
        char stamp[] = "\"0000-00-00T00:00:00Z\"";
        // Fills width places from the last digit backwards, with zeros in front: put(6, 7, 2)
        // writes '7' at 7, then '0' at 6, giving "07". Positions count the opening quote as 0, so
        // the year takes 1 to 4 and the month 6 to 7. Digits beyond the width are dropped, so a
        // number has to fit its places.
        const auto put = [&stamp](int at, int number, int width) {
            for (int i = width - 1; i >= 0; --i, number /= 10)
                stamp[at + i] = char('0' + number % 10);
        };
        put(1, date.year(), 4);
        put(6, date.month(), 2);
        put(9, date.day(), 2);
        put(12, clock.hour(), 2);
        put(15, clock.minute(), 2);
        put(18, clock.second(), 2);
        out += stamp;
    }
    // Null means no value; a stored 0 is written as 0.
    void number(const char *name, std::optional<qint64> value)
    {
        member(name);
        out += value ? QByteArray::number(*value) : QByteArrayLiteral("null");
    }
    void boolean(const char *name, bool value)
    {
        member(name);
        out += value ? "true" : "false";
    }

private:
    // Puts the comma before every member but the first, so no member has to know whether another
    // follows. The name goes in as it is and must need no escaping.
    void member(const char *name)
    {
        out += first ? "\n            \"" : ",\n            \"";
        first = false;
        out += name;
        out += "\": ";
    }
    void quoted(const QString &value)
    {
        out += '"';
        const QByteArray utf8 = value.toUtf8();
        // Runs of characters that need no escape go in at once.
        qsizetype plain = 0;
        // Going byte by byte is enough: in UTF-8 every byte of a character beyond ASCII is 0x80 or
        // higher, so none can look like a quote, a backslash or a control character. The cast to
        // unsigned matters, as with a signed char those bytes would be negative and count as below
        // 0x20.
        for (qsizetype at = 0; at < utf8.size(); ++at) {
            const auto c = static_cast<unsigned char>(utf8.at(at));
            if (c >= 0x20 && c != '"' && c != '\\')
                continue;
            // Everything from plain up to this byte goes in unescaped, then the escape. For a"b
            // the quote is found at 1: "a" is appended, plain becomes 2, the escaped quote
            // follows, and the "b" is appended after the loop.
            out.append(utf8.constData() + plain, at - plain);
            plain = at + 1;
            switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default: {
                // A backslash, the u, four hex digits and the ending zero take 7 bytes. Only
                // control characters below 0x20 without a short escape get here.
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                out += escaped;
            }
            }
        }
        // The last run, or the whole string when nothing needed an escape.
        out.append(utf8.constData() + plain, utf8.size() - plain);
        out += '"';
    }

    QByteArray &out;
    bool first = true;
};

} // namespace

namespace {
// A document's header members, then the list that its objects fill.
QByteArray listStart(const QString &command, const QString &ledgerPath, const char *list)
{
    // The header is made as a complete document and then reopened, so that the list can be
    // appended piece by piece. The list therefore comes last, whatever its name.
    QJsonObject root = ReportJson::header(command);
    root.insert(QStringLiteral("ledger"), ledgerPath);
    QByteArray start = indented(root);
    // Cuts from the root's closing brace to the end. Indented text ends in a brace and a newline,
    // so for 60 bytes the brace is at 58 and 2 bytes go; the loop then takes the newline before
    // the brace, so that the comma follows the last member directly.
    start.chop(start.size() - start.lastIndexOf('}'));
    while (start.endsWith('\n'))
        start.chop(1);
    // The leading comma needs a member before it, which "ledger" always provides.
    return start + ",\n    \"" + list + "\": [";
}
} // namespace

QByteArray historyJsonStart(const QString &ledgerPath)
{
    return listStart(commandWord(CliCommand::History), ledgerPath, "operations");
}

// The separator stands in front of the object, so pieces can be sent before it is known whether
// another follows. The caller passes first as true for the first operation alone; otherwise the
// commas do not match the objects.
QByteArray historyJsonOperation(const OperationRecord &operation, bool first)
{
    QByteArray piece = first ? QByteArray("\n") : QByteArray(",\n");
    // Room for a usual operation, to save growing step by step; a longer one still grows.
    piece.reserve(1024);
    const bool ended = operation.state == OperationState::Ended;
    {
        // The inner block matters: the closing brace is written by the destructor, which has to
        // run before piece is returned.
        ObjectText object(piece);
        object.boolean("changed", operation.changed);
        object.number("durationMs", operation.durationMs);
        object.time("ended", operation.ended);
        object.text("host", operation.host);
        object.number("id", operation.id);
        object.text("ipAddress", operation.ipAddress);
        object.text("macAddress", operation.macAddress);
        object.text("name", operation.name);
        object.text("operation", operation.kind);
        object.text("path", operation.path);
        object.text("programVersion", operation.programVersion);
        object.text("reasonCode", operation.reasonCode);
        // Null until the operation has ended, so a reader does not take a stored result of a
        // running or interrupted operation for its outcome. The state member tells which case it
        // is.
        object.text("result", ended ? operation.result : QString());
        object.time("started", operation.started);
        object.text("state", state(operation.state));
        object.text("user", operation.user);
        object.text("verification", operation.verification);
        object.time("verifiedAt", operation.verifiedAt);
        object.text("verifiedBy", operation.verifiedBy);
        object.text("versionAfter", operation.versionAfter);
        object.text("versionBefore", operation.versionBefore);
    } // the object closes here
    return piece;
}

QByteArray historyJsonEnd()
{
    // Closes the list and the root, for devicesJson() too. Directly after the start it gives an
    // empty list, which is still valid JSON.
    return QByteArrayLiteral("\n    ]\n}\n");
}

QByteArray historyJson(const QString &ledgerPath, const QList<OperationRecord> &operations)
{
    // Built from the same three parts that the history command writes in pieces, but held in
    // memory as a whole.
    QByteArray document = historyJsonStart(ledgerPath);
    for (qsizetype i = 0; i < operations.size(); ++i)
        document += historyJsonOperation(operations.at(i), i == 0);
    return document + historyJsonEnd();
}

QString devicesTable(const QList<Device> &devices)
{
    // The titles are the first row, so they are aligned together with the devices. Their order has
    // to match the cells appended below.
    QList<QStringList> rows{{loadText(TextId::MacAddressColumn), loadText(TextId::DeviceNameColumn),
                             loadText(TextId::IpAddressColumn), loadText(TextId::VersionColumn),
                             loadText(TextId::AccessModeColumn), loadText(TextId::FirstSeenColumn),
                             loadText(TextId::LastSeenColumn), loadText(TextId::RestartPendingSinceColumn),
                             loadText(TextId::HeldSinceColumn)}};
    for (const Device &device : devices) {
        const DeviceRecord &record = device.record;
        rows.append({record.macAddress, orDash(record.name), orDash(record.ipAddress), orDash(record.version),
                     readable(record.accessMode, allAccessModes), shown(record.firstSeen), shown(record.lastSeen),
                     device.pendingSince ? shown(*device.pendingSince) : QStringLiteral("-"),
                     device.heldSince ? shown(*device.heldSince) : QStringLiteral("-")});
    }
    return alignedColumns(rows);
}

QByteArray devicesJson(const QString &ledgerPath, const QList<Device> &devices)
{
    QByteArray document = listStart(commandWord(CliCommand::Devices), ledgerPath, "devices");
    // An estimate of 400 bytes for each device, 400,000 for a thousand, to avoid repeated copying;
    // it sets no bound.
    document.reserve(document.size() + devices.size() * 400);
    for (qsizetype i = 0; i < devices.size(); ++i) {
        const Device &device = devices.at(i);
        const DeviceRecord &record = device.record;
        document += i == 0 ? "\n" : ",\n";
        // Lives for one turn of the loop: its closing brace is written before the next turn adds a
        // comma, and before the list is closed after the last.
        ObjectText object(document);
        object.text("accessMode", record.accessMode);
        object.time("firstSeen", record.firstSeen);
        // No value becomes an invalid time, which time() writes as null.
        object.time("heldSince", device.heldSince.value_or(QDateTime()));
        object.text("ipAddress", record.ipAddress);
        object.time("lastSeen", record.lastSeen);
        object.text("macAddress", record.macAddress);
        object.text("name", record.name);
        object.time("pendingRestartSince", device.pendingSince.value_or(QDateTime()));
        object.text("version", record.version);
    }
    return document + historyJsonEnd();
}

QString forgetText(const QStringList &forgotten, const QStringList &unknown)
{
    // One line for each address, the forgotten ones first; empty when both lists are.
    QString text;
    for (const QString &mac : forgotten)
        text += loadText(TextId::Forgotten).arg(mac) + u'\n';
    for (const QString &mac : unknown)
        text += loadText(TextId::NotOnRecord).arg(mac) + u'\n';
    return text;
}

QByteArray forgetJson(const QString &ledgerPath, const QStringList &forgotten, const QStringList &unknown)
{
    // Short enough to build as a QJsonObject, which sorts the members by name. Both lists are
    // present even when empty, as [].
    QJsonObject root = ReportJson::header(commandWord(CliCommand::Forget));
    root.insert(QStringLiteral("ledger"), ledgerPath);
    root.insert(QStringLiteral("forgotten"), QJsonArray::fromStringList(forgotten));
    root.insert(QStringLiteral("unknown"), QJsonArray::fromStringList(unknown));
    return indented(root);
}

} // namespace LedgerReport
