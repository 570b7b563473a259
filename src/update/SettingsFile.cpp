// SPDX-License-Identifier: MIT
#include "update/SettingsFile.h"

#include "channel/ControlCharacter.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <optional>

namespace {

// The bytes as UTF-8 text, kept whole (a byte order mark inside stays a
// character), or nothing when they are not valid UTF-8.
std::optional<QString> utf8Text(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

} // namespace

SettingsFile::SettingsFile(const QString &filePath, const QStringList &knownKeys) : path(filePath), known(knownKeys)
{
}

SettingsFile SettingsFile::read(const QString &path, const QStringList &knownKeys)
{
    SettingsFile file(path, knownKeys);
    const QFileInfo info(path);
    if (!info.exists())
        return file;
    QFile source(path);
    QByteArray content;
    if (info.isFile() && source.open(QIODevice::ReadOnly))
        content = source.readAll();
    if (!info.isFile() || !source.isOpen() || source.error() != QFileDevice::NoError) {
        file.unreadable = true;
        const QString reason = info.isFile() ? source.errorString() : QStringLiteral("not a regular file");
        file.problems.append(QStringLiteral("%1: cannot be read (%2)").arg(path, reason));
        return file;
    }
    return parse(path, content, knownKeys);
}

SettingsFile SettingsFile::parse(const QString &path, const QByteArray &content, const QStringList &knownKeys)
{
    SettingsFile file(path, knownKeys);
    QByteArray text = content;
    if (text.startsWith("\xEF\xBB\xBF"))
        text.remove(0, 3);
    const QList<QByteArray> lines = text.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i)
        file.parseLine(static_cast<int>(i + 1), lines.at(i));
    return file;
}

void SettingsFile::parseLine(int number, QByteArray line)
{
    if (line.endsWith('\r'))
        line.chop(1);
    const QByteArray trimmed = line.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(';') || trimmed.startsWith('#'))
        return;
    if (trimmed.startsWith('[')) {
        inForeignSection = trimmed != "[General]";
        if (inForeignSection)
            problems.append(at(number) + QStringLiteral("only the section [General] is read; the keys below this "
                                                        "header are not"));
        return;
    }
    if (inForeignSection)
        return;
    const qsizetype equals = line.indexOf('=');
    const std::optional<QString> key = equals > 0 ? utf8Text(line.left(equals)) : std::nullopt;
    if (!key || key->trimmed().isEmpty()) {
        problems.append(at(number) + QStringLiteral("not a Key=value line"));
        return;
    }
    if (isBlank(line.front()) || isBlank(line.at(equals - 1))) {
        problems.append(at(number) + QStringLiteral("%1: write the key without blanks around it, %1=value")
                                         .arg(key->trimmed()));
        entries.insert(key->trimmed(), Entry{QString(), number, false});
        return;
    }
    if (!known.contains(*key)) {
        problems.append(at(number) + QStringLiteral("unknown key %1").arg(*key));
        return;
    }
    addEntry(number, *key, line.mid(equals + 1));
}

void SettingsFile::addEntry(int number, const QString &key, const QByteArray &valueBytes)
{
    if (const auto earlier = entries.constFind(key); earlier != entries.cend()) {
        problems.append(at(number) + QStringLiteral("%1 is set a second time (first on line %2)")
                                         .arg(key).arg(earlier->line));
        entries[key].readable = false;
        return;
    }
    const std::optional<QString> value = utf8Text(valueBytes);
    if (!value) {
        problems.append(at(number) + QStringLiteral("the value of %1 is not UTF-8 text").arg(key));
        entries.insert(key, Entry{QString(), number, false});
        return;
    }
    if (containsControlCharacter(*value)) {
        problems.append(at(number)
                        + QStringLiteral("the value of %1 holds a control character (a tab, for one)").arg(key));
        entries.insert(key, Entry{QString(), number, false});
        return;
    }
    entries.insert(key, Entry{*value, number, true});
}

QString SettingsFile::at(int number) const
{
    return QStringLiteral("%1:%2: ").arg(path).arg(number);
}
