// SPDX-License-Identifier: MIT
#pragma once

#include <QDateTime>
#include <QString>

// Times as the ledger stores them: UTC, ISO 8601 with milliseconds and a Z,
// e.g. 2026-12-17T10:15:00.000Z. Every stored time has this one length, so
// that SQLite orders and compares them as text.
QString ledgerTimeText(const QDateTime &time);
QDateTime ledgerTimeFromText(const QString &text);

// `time`, or the current time when it is invalid.
QDateTime ledgerTimeOrNow(const QDateTime &time);
