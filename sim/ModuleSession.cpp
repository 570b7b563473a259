// SPDX-License-Identifier: MIT
#include "ModuleSession.h"

#include <arpa/inet.h>

namespace {

// Plays the module's side of one conversation, line by line and without touching a socket: the
// caller gets reply bytes, a delay and flags to act on. A session starts in the Password stage if
// the device has a password, otherwise in Data, where "$$$" leads to Command. answer() lets
// normalReply() compute the reply and move the stage, then lays overrides and faults over it.
// loggedLine() masks by the current stage, so it has to see a password line before answer() does.
const QByteArray prompt = "<4.00> ";
// Built from prompt, which must stay defined above it: these objects are initialised in order of
// definition.
const QByteArray commandError = "ERR: ?-Cmd\r\n" + prompt;
const QString passwordToken = QStringLiteral("<password>");
const QString maskedText = QStringLiteral("********");

// Printable form of reply bytes for the log, cut short.
QString describe(const QByteArray &bytes)
{
    // Counts reply bytes, not characters shown: one control byte can take four, such as \x1b.
    constexpr qsizetype limit = 60;
    QString text;
    for (qsizetype i = 0; i < bytes.size() && i < limit; ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c == '\r')
            text += QLatin1StringView("\\r");
        else if (c == '\n')
            text += QLatin1StringView("\\n");
        else if (c == 0)
            text += QLatin1StringView("\\0");
        else if (c < 0x20 || c == 0x7f)
            text += QStringLiteral("\\x%1").arg(c, 2, 16, QLatin1Char('0'));
        else
            text += QLatin1Char(static_cast<char>(c));
    }
    if (bytes.size() > limit)
        text += QLatin1StringView("...");
    return QLatin1Char('"') + text + QLatin1Char('"');
}

QByteArray defaultListing()
{
    return "ls\r\nFL#  SIZ  FLAGS\r\n 11   59  3   wifly3-400.mif\r\n\r\n247 Free, Boot=11, Backup=0\r\n"
        + prompt;
}

} // namespace

ModuleSession::ModuleSession(const SimulatedDevice &simulated)
    : device(simulated), stage(simulated.password.isEmpty() ? Stage::Data : Stage::Password)
{
}

QByteArray ModuleSession::openingBytes() const
{
    // Tests the password as the constructor does, so "PASS?" is sent exactly when the first line
    // will be taken as a password.
    QByteArray bytes = device.greeting;
    if (!device.password.isEmpty())
        bytes += "PASS?";
    return bytes;
}

bool ModuleSession::matchesFaultLine(const QString &faultLine, const QString &line,
                                     bool passwordLine) const
{
    // Empty means the fault is not set; without this check an empty received line would trigger
    // it.
    if (faultLine.isEmpty())
        return false;
    return faultLine == line || (passwordLine && faultLine == passwordToken);
}

SessionAnswer ModuleSession::answer(const QByteArray &line)
{
    const QString text = QString::fromUtf8(line);
    // Read before normalReply(), which leaves the Password stage when the password is right;
    // "<password>" would then no longer match that line.
    const bool passwordLine = stage == Stage::Password;
    SessionAnswer result;
    // Runs even if the reply is replaced below, because it also changes the stage and sets the
    // LED, install and close flags.
    QByteArray reply = normalReply(text, result);

    // An entry for the exact text wins over the one for "<password>".
    auto override = device.replies.constFind(text);
    if (override == device.replies.cend() && passwordLine)
        override = device.replies.constFind(passwordToken);
    if (override != device.replies.cend()) {
        reply = override.value();
        result.delayMs = 0;
        result.description = QStringLiteral("override ") + describe(reply);
    }

    // Reset is tested before close and close before silence, so a session already silent can still
    // be ended by its fault line.
    if (matchesFaultLine(device.resetAfter, text, passwordLine)) {
        result.close = true;
        result.reset = true;
        reply.clear();
        result.description = QStringLiteral("resets the connection");
    } else if (matchesFaultLine(device.closeAfter, text, passwordLine)) {
        result.close = true;
        reply.clear();
        result.description = QStringLiteral("closes the connection");
    } else if (silent || matchesFaultLine(device.silentAfter, text, passwordLine)) {
        // Stays set for the rest of the session, so every later line goes unanswered too.
        silent = true;
        reply.clear();
        result.description = QStringLiteral("silent");
    }
    result.reply = reply;
    // Nothing is sent, so there is nothing to wait for: a silenced "ftp update" with a 5000 ms
    // delay ends up with 0.
    if (reply.isEmpty())
        result.delayMs = 0;
    else if (result.delayMs > 0)
        result.description += QStringLiteral(" after %1 ms").arg(result.delayMs);
    return result;
}

QByteArray ModuleSession::normalReply(const QString &line, SessionAnswer &result)
{
    switch (stage) {
    case Stage::Password:
        if (line == device.password) {
            stage = Stage::Data;
            result.description = QStringLiteral("password accepted");
            return "HELLO\r\n";
        }
        if (device.closeOnWrongPassword) {
            result.close = true;
            result.description = QStringLiteral("wrong password, closes the connection");
            return {};
        }
        result.description = QStringLiteral("wrong password, one zero byte");
        // Built by count, as the literal "\0" would convert to an empty array, which means no
        // answer.
        return QByteArray(1, '\0');
    case Stage::Data:
        if (line == QLatin1StringView("$$$")) {
            stage = Stage::Command;
            result.description = QStringLiteral("command mode");
            return "CMD\r\n";
        }
        result.description = QStringLiteral("ignored outside command mode");
        return {};
    case Stage::Command:
        break;
    }
    QByteArray reply = commandReply(line, result);
    // Commands that described themselves, such as "lites", keep their text; the others are logged
    // by their reply.
    if (result.description.isEmpty())
        result.description = describe(reply);
    return reply;
}

QByteArray ModuleSession::commandReply(const QString &line, SessionAnswer &result)
{
    const QByteArray echo = line.toUtf8() + "\r\n";
    if (line == QLatin1StringView("$$$"))
        return "CMD\r\n";
    if (line == QLatin1StringView("get mac"))
        return echo + "\r\nMac Addr=" + device.mac.toUtf8() + "\r\n" + prompt;
    // Padded to four digits, so 0x208 is sent as "0208". The blank line puts the value 3 bytes
    // after the first line feed, where readIoValue() looks for it.
    if (line == QLatin1StringView("show io"))
        return echo + "\r\n" + QByteArray::number(device.ioValue, 16).rightJustified(4, '0') + "\r\n"
            + prompt;
    if (line == QLatin1StringView("get wlan"))
        return echo + "SSID=home\r\nChan=1\r\nJoin=" + device.wlanJoin.toUtf8()
            + "\r\nAuth=OPEN\r\n" + prompt;
    if (line == QLatin1StringView("lites")) {
        result.toggledLed = true;
        result.description = QStringLiteral("LED toggled");
        return {};
    }
    if (line == QLatin1StringView("ping") || line.startsWith(QLatin1StringView("ping "))) {
        if (device.internetReachable)
            return echo + "reply from 203.0.113.7: bytes=1 time=25ms\r\n" + prompt;
        return echo + "Request timed out\r\n" + prompt;
    }
    if (line == QLatin1StringView("ls"))
        return device.listing.isEmpty() ? defaultListing() : device.listing;
    if (line.startsWith(QLatin1StringView("boot image "))) {
        // 11 is the length of "boot image " with its blank, so "boot image 12" gives "12".
        const QByteArray number = line.mid(11).toUtf8();
        // Set whatever the answer, while firmwareReplaced tells whether it succeeded; a restart
        // can hang on either.
        result.installCommand = true;
        result.firmwareReplaced = device.bootImageOk;
        return echo + "Set Boot Image " + number + (device.bootImageOk ? ", =OK\r\n" : ", =ERR\r\n");
    }
    if (line == QLatin1StringView("set") || line.startsWith(QLatin1StringView("set "))) {
        // The longest matching prefix wins: with keys "set ftp" and "set ftp pass", the line "set
        // ftp pass x" gets the reply of the second. Starting at -1 lets even an empty key replace
        // the default.
        qsizetype longest = -1;
        QByteArray reply = "AOK\r\n" + prompt;
        for (auto it = device.setReplies.cbegin(); it != device.setReplies.cend(); ++it) {
            if (line.startsWith(it.key()) && it.key().size() > longest) {
                longest = it.key().size();
                reply = it.value();
            }
        }
        return reply;
    }
    if (line == QLatin1StringView("ftp update")) {
        result.delayMs = qMax(0, device.ftpUpdateDelayMs);
        result.installCommand = true;
        result.firmwareReplaced = device.ftpUpdateOk;
        if (device.ftpUpdateOk)
            return echo + "FTP connecting\r\nFTP file=" + QByteArray::number(30) + "\r\nUPDATE OK\r\n"
                + prompt;
        return echo + "FTP connecting\r\nFTP timeout=40\r\nUPDATE FAILED\r\n" + prompt;
    }
    return commandError;
}

QString ModuleSession::loggedLine(const QByteArray &line) const
{
    if (stage == Stage::Password)
        return maskedText;
    const QString text = QString::fromUtf8(line);
    const QLatin1StringView ftpPassword("set ftp pass ");
    if (text.startsWith(ftpPassword))
        return ftpPassword + maskedText;
    return text;
}

QByteArray ModuleSession::announcementPayload(const SimulatedDevice &device)
{
    QByteArray payload;
    payload += QByteArray::fromHex("00011e00");
    in_addr address{};
    if (inet_pton(AF_INET, device.ip.toLatin1().constData(), &address) != 1)
        address.s_addr = 0;
    payload += QByteArray(reinterpret_cast<const char *>(&address.s_addr), 4);
    payload += QByteArray::fromHex("07d00000");
    const QByteArray mac = device.mac.toUtf8();
    // The name ends in the last two characters of the MAC: "00:06:66:12:ab:cd" gives
    // "Wifly-GSX-cd". The comma after the version marks its end for the reader.
    payload += "Wifly-GSX-" + mac.right(2) + " Ver " + device.version.toUtf8() + ",Build 4172,MAC="
        + mac + ",RSSI=-52";
    payload += QByteArray(8, '\0');
    return payload;
}
