// SPDX-License-Identifier: MIT
#include "ledger/LedgerTime.h"

namespace {

// Digits of text from `from`, `count` of them; -1 when one is not a digit.
int digits(QStringView text, qsizetype from, qsizetype count)
{
    int value = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

// The one form the ledger writes, 2026-12-17T10:15:00.000Z, read without
// QDateTime::fromString's general parser: history and devices read
// millions of these.
QDateTime fromStoredForm(QStringView text)
{
    if (text.size() != 24 || text[4] != u'-' || text[7] != u'-' || text[10] != u'T' || text[13] != u':'
        || text[16] != u':' || text[19] != u'.' || text[23] != u'Z')
        return {};
    const QDate date(digits(text, 0, 4), digits(text, 5, 2), digits(text, 8, 2));
    const QTime time(digits(text, 11, 2), digits(text, 14, 2), digits(text, 17, 2), digits(text, 20, 3));
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time, Qt::UTC);
}

} // namespace

QString ledgerTimeText(const QDateTime &time)
{
    return time.toUTC().toString(Qt::ISODateWithMs);
}

QDateTime ledgerTimeFromText(const QString &text)
{
    if (text.isEmpty())
        return {};
    if (const QDateTime stored = fromStoredForm(text); stored.isValid())
        return stored;
    return QDateTime::fromString(text, Qt::ISODateWithMs).toUTC();
}

QDateTime ledgerTimeOrNow(const QDateTime &time)
{
    return time.isValid() ? time.toUTC() : QDateTime::currentDateTimeUtc();
}
