// SPDX-License-Identifier: MIT
#include "cli/DisplayWidth.h"

#include <cwchar>
#include <utility>

#include <locale.h>

namespace {

// The program writes UTF-8 whatever its locale says; its widths come from the
// C library's own UTF-8 locale, set for this thread only while they are read.
class Utf8Widths {
public:
    Utf8Widths() : before(::uselocale(utf8())) {}
    ~Utf8Widths() { ::uselocale(before); }
    Utf8Widths(const Utf8Widths &) = delete;
    Utf8Widths &operator=(const Utf8Widths &) = delete;

    static int of(char32_t codePoint)
    {
        // Without the tables, or for a character they do not know (escaped
        // before it gets here, when it came from the network): one column.
        const int width = utf8() ? ::wcwidth(static_cast<wchar_t>(codePoint)) : 1;
        return width < 0 ? 1 : width;
    }

private:
    static locale_t utf8()
    {
        static const locale_t locale = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr));
        return locale;
    }

    locale_t before;
};

// The code point at `at` and how many UTF-16 units it takes.
std::pair<char32_t, qsizetype> characterAt(QStringView text, qsizetype at)
{
    const QChar unit = text.at(at);
    if (unit.isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate())
        return {QChar::surrogateToUcs4(unit, text.at(at + 1)), 2};
    return {unit.unicode(), 1};
}

} // namespace

int displayWidth(QStringView text)
{
    const Utf8Widths widths;
    int columns = 0;
    for (qsizetype at = 0; at < text.size();) {
        const auto [codePoint, units] = characterAt(text, at);
        columns += Utf8Widths::of(codePoint);
        at += units;
    }
    return columns;
}

QString fittedToWidth(QStringView text, int columns)
{
    const Utf8Widths widths;
    int used = 0;
    for (qsizetype at = 0; at < text.size();) {
        const auto [codePoint, units] = characterAt(text, at);
        used += Utf8Widths::of(codePoint);
        if (used > columns)
            return text.left(at).toString();
        at += units;
    }
    return text.toString();
}
