// SPDX-License-Identifier: MIT
#pragma once

#include "fleet/DeviceReport.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// The one JSON document of a run with --json: the report of its devices, or
// the error that kept it from running. Keys and codes never change with the
// language; texts from the text table come in the user's language.
namespace ReportJson {

constexpr int schemaVersion = 3;

// command: "scan", "query", "led" or "update".
QByteArray document(const QString &command, const RunReport &report);
// The fields every document begins with, and the command's own.
QJsonObject header(const QString &command);
QJsonValue orNull(const QString &text);
QJsonValue orNull(const QDateTime &time); // UTC, ISO 8601 with a Z
// code: "usage", "devices-file", "password-file", "settings", "ledger", "port-in-use" or
// "listen-failed".
QByteArray error(const QString &code, const QString &message);

} // namespace ReportJson
