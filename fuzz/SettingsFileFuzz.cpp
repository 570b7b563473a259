// SPDX-License-Identifier: MIT
// A settings file's bytes: whatever they hold, what the reader says about them
// names only our own keys and line numbers, never a value or an unknown word,
// and shows no control character; a value taken holds none either.

#include "FuzzCheck.h"
#include "channel/ControlCharacter.h"
#include "update/SettingsFile.h"

#include <QByteArray>
#include <QStringList>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const QStringList keys{QStringLiteral("FirmwareServerHost"), QStringLiteral("FirmwareServerDirectory"),
                                  QStringLiteral("FirmwareServerUser"), QStringLiteral("FirmwareServerPassword"),
                                  QStringLiteral("FirmwareImageName"),  QStringLiteral("ReachabilityHost")};
    const QByteArray content(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const qsizetype lines = content.count('\n') + 1;
    const SettingsFile file = SettingsFile::parse(QStringLiteral("fuzz.conf"), content, keys);

    for (auto entry = file.entries.cbegin(); entry != file.entries.cend(); ++entry) {
        FUZZ_CHECK(keys.contains(entry.key()));
        FUZZ_CHECK(entry->line >= 1 && entry->line <= lines);
        if (entry->readable)
            FUZZ_CHECK(!containsControlCharacter(entry->value));
        else
            FUZZ_CHECK(entry->value.isEmpty() && !entry->warning);
    }
    QList<SettingsProblem> said = file.problems;
    for (const SettingsFile::Entry &entry : file.entries) {
        if (entry.warning)
            said.append(*entry.warning);
    }
    for (const SettingsProblem &problem : said) {
        FUZZ_CHECK(problem.line >= 1 && problem.line <= lines);
        for (const QString &argument : problem.arguments) {
            bool isNumber = false;
            argument.toInt(&isNumber);
            FUZZ_CHECK(keys.contains(argument) || isNumber);
        }
        for (const TextLanguage language : {TextLanguage::English, TextLanguage::Japanese})
            FUZZ_CHECK(!containsControlCharacter(problem.describe(language)));
    }
    return 0;
}
