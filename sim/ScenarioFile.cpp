// SPDX-License-Identifier: MIT
#include "ScenarioFile.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <functional>

namespace {

// False when the value does not fit; problem may then say more than "the
// wrong kind".
using FieldReader = std::function<bool(const QJsonValue &, SimulatedDevice &, QString *problem)>;

// Builds a reader that captures a pointer to member, so one function can serve all the text fields
// in deviceFields(). On a wrong type the reader leaves problem empty, and parse() then words the
// error itself.
FieldReader text(QString SimulatedDevice::*member)
{
    return [member](const QJsonValue &value, SimulatedDevice &device, QString *) {
        if (!value.isString())
            return false;
        device.*member = value.toString();
        return true;
    };
}

// Like text(), but the member receives the string's UTF-8 form, so one character outside ASCII
// takes several bytes: "é" becomes two.
FieldReader bytes(QByteArray SimulatedDevice::*member)
{
    return [member](const QJsonValue &value, SimulatedDevice &device, QString *) {
        if (!value.isString())
            return false;
        device.*member = value.toString().toUtf8();
        return true;
    };
}

// Accepts only true and false; 0, 1 or "true" in the file are refused, not converted.
FieldReader flag(bool SimulatedDevice::*member)
{
    return [member](const QJsonValue &value, SimulatedDevice &device, QString *) {
        if (!value.isBool())
            return false;
        device.*member = value.toBool();
        return true;
    };
}

// A whole number from 0 to 3600000 (an hour in milliseconds).
bool readCount(const QJsonValue &value, int *target)
{
    const double number = value.toDouble(-1);
    // The order matters: int(number) runs only once the range is known to hold, as converting a
    // double that an int cannot hold is undefined. The last test refuses fractions, since 2.5
    // becomes 2 and differs. On failure the target keeps its old value.
    if (!value.isDouble() || number < 0 || number > 3600000 || number != int(number))
        return false;
    *target = int(number);
    return true;
}

// Also reads replyPieces, which is no time span; 0 is accepted there, and
// SimulatorLoop::schedule() raises it to one piece.
FieldReader count(int SimulatedDevice::*member)
{
    return [member](const QJsonValue &value, SimulatedDevice &device, QString *) {
        return readCount(value, &(device.*member));
    };
}

FieldReader replyMap(QMap<QString, QByteArray> SimulatedDevice::*member)
{
    return [member](const QJsonValue &value, SimulatedDevice &device, QString *) {
        if (!value.isObject())
            return false;
        const QJsonObject object = value.toObject();
        // Entries go straight into the member, so those read before a wrong one stay in it;
        // parse() then drops the whole device.
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (!it.value().isString())
                return false;
            (device.*member)[it.key()] = it.value().toString().toUtf8();
        }
        return true;
    };
}

// {"delayMs": 0, "silentMs": 5000, "then": "new", "begins": "answer",
// "dropsConnections": false}; "then" is "new", "old" or "never", "begins"
// "answer" or "command". Every field is optional, an unknown one is an error.
bool readRestart(const QJsonValue &value, SimulatedDevice &device, QString *problem)
{
    static const QMap<QString, RestartAfterUpdate::Then> endings{
        {QStringLiteral("new"), RestartAfterUpdate::Then::NewVersion},
        {QStringLiteral("old"), RestartAfterUpdate::Then::OldVersion},
        {QStringLiteral("never"), RestartAfterUpdate::Then::Never},
    };
    if (!value.isObject())
        return false;
    // Filled apart from the device and copied in only after every field was read, so a bad field
    // leaves restartAfterUpdate as it was. Fields not given keep the struct's defaults, and an
    // empty object {} still turns the restart on, since it engages the optional.
    RestartAfterUpdate restart;
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        bool ok = true;
        if (it.key() == QLatin1StringView("delayMs")) {
            ok = readCount(it.value(), &restart.delayMs);
        } else if (it.key() == QLatin1StringView("silentMs")) {
            ok = readCount(it.value(), &restart.silentMs);
        } else if (it.key() == QLatin1StringView("begins")) {
            // toString() yields no text for a value that is not a string, so such a value matches
            // neither word and needs no separate type check.
            const QString begins = it.value().toString();
            ok = begins == u"answer" || begins == u"command";
            restart.atCommand = begins == u"command";
        } else if (it.key() == QLatin1StringView("dropsConnections")) {
            ok = it.value().isBool();
            restart.dropsConnections = it.value().toBool();
        } else if (it.key() == QLatin1StringView("then")) {
            const auto ending = endings.constFind(it.value().toString());
            // The iterator may be read only when the lookup found an entry, so the default ending
            // stays in place until ok is known.
            ok = it.value().isString() && ending != endings.cend();
            if (ok)
                restart.then = ending.value();
        } else {
            *problem = QStringLiteral("unknown field \"%1\"").arg(it.key());
            return false;
        }
        // The inner field is named here because parse() knows only the outer one. The full message
        // is then, for example: device 1: "restartAfterUpdate": "delayMs" has a value of the wrong
        // kind.
        if (!ok) {
            *problem = QStringLiteral("\"%1\" has a value of the wrong kind").arg(it.key());
            return false;
        }
    }
    device.restartAfterUpdate = restart;
    return true;
}

// "8d08" as text in hexadecimal, or a plain number.
bool readIoValue(const QJsonValue &value, SimulatedDevice &device, QString *)
{
    bool ok = value.isDouble();
    uint number = 0;
    if (ok) {
        const double raw = value.toDouble();
        ok = raw >= 0 && raw <= 0xffff && raw == uint(raw);
        number = uint(raw);
    } else if (value.isString()) {
        // Text is read in base 16 whatever it looks like: "8d08" gives 36104 and "10" gives 16,
        // while the plain number 10 stays 10. "10000" is 65536, one above the 16-bit limit, and is
        // refused.
        number = value.toString().toUInt(&ok, 16);
        ok = ok && number <= 0xffff;
    }
    if (ok)
        device.ioValue = quint16(number);
    return ok;
}

// Ties each JSON name to the reader that checks and stores its value. A name without an entry is
// an unknown field to parse(), so a new device field is added here and parse() stays as it is.
const QMap<QString, FieldReader> &deviceFields()
{
    // Built on the first call and shared by later ones, which is why parse() can compare iterators
    // obtained from separate calls.
    static const QMap<QString, FieldReader> fields{
        {QStringLiteral("ip"), text(&SimulatedDevice::ip)},
        {QStringLiteral("mac"), text(&SimulatedDevice::mac)},
        {QStringLiteral("version"), text(&SimulatedDevice::version)},
        {QStringLiteral("announcement"), bytes(&SimulatedDevice::announcement)},
        {QStringLiteral("announceIntervalMs"), count(&SimulatedDevice::announceIntervalMs)},
        {QStringLiteral("announceDelayMs"), count(&SimulatedDevice::announceDelayMs)},
        {QStringLiteral("flood"), flag(&SimulatedDevice::flood)},
        {QStringLiteral("refuseConnections"), flag(&SimulatedDevice::refuseConnections)},
        {QStringLiteral("greeting"), bytes(&SimulatedDevice::greeting)},
        {QStringLiteral("password"), text(&SimulatedDevice::password)},
        {QStringLiteral("closeOnWrongPassword"), flag(&SimulatedDevice::closeOnWrongPassword)},
        {QStringLiteral("ioValue"), readIoValue},
        {QStringLiteral("wlanJoin"), text(&SimulatedDevice::wlanJoin)},
        {QStringLiteral("internetReachable"), flag(&SimulatedDevice::internetReachable)},
        {QStringLiteral("listing"), bytes(&SimulatedDevice::listing)},
        {QStringLiteral("bootImageOk"), flag(&SimulatedDevice::bootImageOk)},
        {QStringLiteral("setReplies"), replyMap(&SimulatedDevice::setReplies)},
        {QStringLiteral("ftpUpdateOk"), flag(&SimulatedDevice::ftpUpdateOk)},
        {QStringLiteral("ftpUpdateDelayMs"), count(&SimulatedDevice::ftpUpdateDelayMs)},
        {QStringLiteral("versionAfterUpdate"), text(&SimulatedDevice::versionAfterUpdate)},
        {QStringLiteral("restartAfterUpdate"), readRestart},
        {QStringLiteral("replies"), replyMap(&SimulatedDevice::replies)},
        {QStringLiteral("silentAfter"), text(&SimulatedDevice::silentAfter)},
        {QStringLiteral("closeAfter"), text(&SimulatedDevice::closeAfter)},
        {QStringLiteral("resetAfter"), text(&SimulatedDevice::resetAfter)},
        {QStringLiteral("replyPieces"), count(&SimulatedDevice::replyPieces)},
        {QStringLiteral("pieceGapMs"), count(&SimulatedDevice::pieceGapMs)},
    };
    return fields;
}

// A missing key succeeds and leaves the port at the caller's value, here the default in Scenario.
// 0 is accepted and has a meaning in SimulatorLoop::start(): as command port it asks for a free
// one, as announcement port it turns announcements off.
bool readPort(const QJsonObject &object, const QString &key, quint16 *port, QString *error)
{
    if (!object.contains(key))
        return true;
    const QJsonValue value = object.value(key);
    const double number = value.toDouble(-1);
    if (!value.isDouble() || number < 0 || number > 65535 || number != int(number)) {
        *error = QStringLiteral("\"%1\" must be a port number from 0 to 65535").arg(key);
        return false;
    }
    *port = quint16(number);
    return true;
}

} // namespace

// Works from the outside in: JSON syntax, names in the root object, ports, then each device
// through deviceFields(). It stops at the first error and writes scenario only after everything
// passed, so a failed call leaves it as it was. Whether an ip is a loopback address and used only
// once is checked in SimulatorLoop::start(), not here.
bool ScenarioFile::parse(const QByteArray &json, Scenario *scenario, QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        *error = QStringLiteral("not valid JSON at offset %1: %2")
                     .arg(QString::number(parseError.offset), parseError.errorString());
        return false;
    }
    if (!document.isObject()) {
        *error = QStringLiteral("the scenario must be a JSON object");
        return false;
    }
    const QJsonObject root = document.object();
    Scenario result;
    for (auto it = root.begin(); it != root.end(); ++it) {
        const QString key = it.key();
        if (key != QLatin1StringView("commandPort") && key != QLatin1StringView("announcementPort")
            && key != QLatin1StringView("devices")) {
            *error = QStringLiteral("unknown field \"%1\"").arg(key);
            return false;
        }
    }
    if (!readPort(root, QStringLiteral("commandPort"), &result.commandPort, error)
        || !readPort(root, QStringLiteral("announcementPort"), &result.announcementPort, error))
        return false;
    // A missing "devices" is undefined and passes here, becomes an empty list below and fails at
    // the end as a scenario without devices. An explicit null is not undefined, so it is refused
    // as not being an array.
    const QJsonValue devices = root.value(QLatin1StringView("devices"));
    if (!devices.isUndefined() && !devices.isArray()) {
        *error = QStringLiteral("\"devices\" must be an array");
        return false;
    }
    const QJsonArray list = devices.toArray();
    for (qsizetype index = 0; index < list.size(); ++index) {
        // Messages count from 1, so the first array element is reported as device 1.
        const QString where = QStringLiteral("device %1").arg(index + 1);
        if (!list.at(index).isObject()) {
            *error = where + QStringLiteral(": must be an object");
            return false;
        }
        // Starts from SimulatedDevice's own defaults, which hold for fields the object leaves out.
        SimulatedDevice device;
        const QJsonObject object = list.at(index).toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            const auto field = deviceFields().constFind(it.key());
            if (field == deviceFields().cend()) {
                *error = where + QStringLiteral(": unknown field \"%1\"").arg(it.key());
                return false;
            }
            QString problem;
            if (!field.value()(it.value(), device, &problem)) {
                *error = where + QStringLiteral(": \"%1\"").arg(it.key())
                    + (problem.isEmpty() ? QStringLiteral(" has a value of the wrong kind")
                                         : QStringLiteral(": ") + problem);
                return false;
            }
        }
        result.devices.append(device);
    }
    if (result.devices.isEmpty()) {
        *error = QStringLiteral("the scenario has no devices");
        return false;
    }
    *scenario = result;
    return true;
}

// Puts the path in front of parse()'s message, so that the reader sees which file is meant. On
// failure scenario stays untouched here too.
bool ScenarioFile::load(const QString &path, Scenario *scenario, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    if (!parse(file.readAll(), scenario, error)) {
        *error = path + QStringLiteral(": ") + *error;
        return false;
    }
    return true;
}
