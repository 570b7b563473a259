// SPDX-License-Identifier: MIT
#include "update/SettingsFile.h"

#include "channel/ControlCharacter.h"
#include "channel/TextId.h"
#include "update/KeySuggestion.h"
#include "update/WholeFile.h"

#include <QStringDecoder>

namespace {

// The bytes as UTF-8 text, kept whole (a byte order mark inside stays a
// character), or nothing when they are not valid UTF-8.
std::optional<QString> utf8Text(const QByteArray &bytes)
{
    // Stateless makes a character cut off at the end of the bytes an error instead of leaving it
    // to wait for more input.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder(bytes);
    // Has meaning only after the line above, where building the string runs the conversion.
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// The text number for a value that is sent as written but was probably meant
// otherwise; 0 when it looks meant.
int doubtAbout(const QString &value)
{
    // The size test keeps a lone quote from matching itself. A quoted value followed by a blank
    // fails here, as its last character is no quote, and gets the blank warning below.
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
        return TextId::SettingsValueQuoted;
    if (!value.isEmpty() && (value.front().isSpace() || value.back().isSpace()))
        return TextId::SettingsValueBlankAtEnd;
    return 0;
}

} // namespace

SettingsFile::SettingsFile(const QString &filePath, const QStringList &knownKeys) : path(filePath), known(knownKeys)
{
}

SettingsFile SettingsFile::read(const QString &path, const QStringList &knownKeys)
{
    const WholeFile whole = WholeFile::read(path);
    // Such a file gives one problem and no entries. Its keys look unset to the lookup, but the
    // problem keeps an update from starting.
    if (whole.failure) {
        SettingsFile file(path, knownKeys);
        file.unreadable = true;
        file.problems.append(*whole.failure);
        return file;
    }
    SettingsFile file = parse(path, whole.content, knownKeys);
    file.absent = whole.absent;
    return file;
}

SettingsFile SettingsFile::parse(const QString &path, const QByteArray &content, const QStringList &knownKeys)
{
    SettingsFile file(path, knownKeys);
    QByteArray text = content;
    // Left in place, the mark would become part of the first line, and a key there would not be
    // recognised.
    if (text.startsWith("\xEF\xBB\xBF"))
        text.remove(0, 3);
    // Split before decoding, so bytes that are not valid UTF-8 spoil only their own line. The
    // empty piece after a final line break is skipped by parseLine.
    const QList<QByteArray> lines = text.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i)
        file.parseLine(static_cast<int>(i + 1), lines.at(i));
    return file;
}

void SettingsFile::parseLine(int number, QByteArray line)
{
    // Otherwise the carriage return of a Windows line ending would become part of the value.
    if (line.endsWith('\r'))
        line.chop(1);
    // Serves only to tell what kind of line this is; key and value are cut from the untrimmed
    // line, so blanks around them are still seen.
    const QByteArray trimmed = line.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(';') || trimmed.startsWith('#'))
        return;
    if (trimmed.startsWith('[')) {
        // The match is exact, so "[general]" is foreign too. A foreign section gives one problem
        // at its heading, and its lines are then skipped without further ones until "[General]"
        // follows.
        inForeignSection = trimmed != "[General]";
        if (inForeignSection)
            addProblem(number, TextId::SettingsForeignSection);
        return;
    }
    if (inForeignSection)
        return;
    // The first "=" divides the line, so "FirmwareServerPassword=a=b" gives the value "a=b". A
    // line without one, or starting with it, has no key.
    const qsizetype equals = line.indexOf('=');
    const std::optional<QString> key = equals > 0 ? utf8Text(line.left(equals)) : std::nullopt;
    if (!key || key->trimmed().isEmpty()) {
        addProblem(number, TextId::SettingsNotKeyValue);
        return;
    }
    const QString name = key->trimmed();
    // Letter case counts: "firmwareserverhost" is unknown here, though nearestKey will suggest the
    // right spelling.
    if (!known.contains(name)) {
        addUnknownKey(number, name);
        return;
    }
    if (name != *key) {
        refuse(number, name, TextId::SettingsBlanksAroundKey);
        return;
    }
    addEntry(number, name, line.mid(equals + 1));
}

void SettingsFile::addUnknownKey(int number, const QString &word)
{
    if (const std::optional<QString> meant = nearestKey(word, known))
        addProblem(number, TextId::SettingsUnknownKeyNear, {*meant});
    else
        addProblem(number, TextId::SettingsUnknownKey);
}

void SettingsFile::addEntry(int number, const QString &key, const QByteArray &valueBytes)
{
    // Neither value wins, even if both are the same: the key becomes unreadable. The first line
    // number is kept, so a third setting is also reported against the first.
    if (const auto earlier = entries.constFind(key); earlier != entries.cend()) {
        const int firstLine = earlier->line;
        addProblem(number, TextId::SettingsKeySetTwice, {key, QString::number(firstLine)});
        entries.insert(key, Entry{QString(), firstLine, false, std::nullopt});
        return;
    }
    const std::optional<QString> value = utf8Text(valueBytes);
    if (!value) {
        refuse(number, key, TextId::SettingsValueNotUtf8);
        return;
    }
    if (containsControlCharacter(*value)) {
        refuse(number, key, TextId::SettingsValueControlCharacter);
        return;
    }
    Entry entry{*value, number, true, std::nullopt};
    // A doubt does not touch the value, which stays in use with its quotes or blanks.
    if (const int doubt = doubtAbout(*value))
        entry.warning = SettingsProblem{path, number, doubt, {key}};
    entries.insert(key, entry);
}

void SettingsFile::refuse(int number, const QString &key, int textNumber)
{
    // No value at all, so that a later file cannot supply one either: the
    // user meant to set this key here.
    addProblem(number, textNumber, {key});
    // Also replaces an entry from an earlier line, so a good value further up does not survive a
    // refused one.
    entries.insert(key, Entry{QString(), number, false, std::nullopt});
}

// What is added here stops an update by way of readProblems; mere doubts travel in the entry's
// warning instead.
void SettingsFile::addProblem(int number, int textNumber, const QStringList &arguments)
{
    problems.append(SettingsProblem{path, number, textNumber, arguments});
}
