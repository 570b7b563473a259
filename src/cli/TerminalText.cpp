// SPDX-License-Identifier: MIT
#include "cli/TerminalText.h"

namespace {
// Rewrites a string one code point at a time so that a terminal shows it without acting on it:
// terminalSafe joins surrogate pairs, needsEscape judges the whole code point by its Unicode
// category, and whatever it picks out becomes a hexadecimal escape.
bool needsEscape(char32_t codePoint)
{
    switch (QChar::category(codePoint)) {
    case QChar::Other_Control:       // C0, DEL, C1: ESC starts terminal sequences
    case QChar::Other_Format:        // bidirectional overrides reorder what is shown
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
    case QChar::Other_Surrogate:     // half of a pair on its own
    case QChar::Other_NotAssigned:
        return true;
    default:
        return codePoint == U'\\';
    }
}
} // namespace

QString terminalSafe(const QString &fromNetwork)
{
    QString shown;
    shown.reserve(fromNetwork.size());
    for (qsizetype i = 0; i < fromNetwork.size(); ++i) {
        char32_t codePoint = fromNetwork.at(i).unicode();
        qsizetype units = 1;
        if (QChar::isHighSurrogate(codePoint) && i + 1 < fromNetwork.size() && fromNetwork.at(i + 1).isLowSurrogate()) {
            codePoint = QChar::surrogateToUcs4(fromNetwork.at(i), fromNetwork.at(i + 1));
            units = 2;
        }
        if (!needsEscape(codePoint))
            shown += fromNetwork.mid(i, units);
        else if (codePoint < 0x100)
            shown += QStringLiteral("\\x%1").arg(static_cast<uint>(codePoint), 2, 16, QLatin1Char('0'));
        else
            shown += QStringLiteral("\\u{%1}").arg(static_cast<uint>(codePoint), 4, 16, QLatin1Char('0'));
        // The loop adds one itself, so a pair moves i on by two.
        i += units - 1;
    }
    return shown;
}
