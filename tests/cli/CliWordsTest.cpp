// SPDX-License-Identifier: MIT
// What a person reads on the terminal: network text escaped, columns lined up
// as the terminal shows them, results in the JSON's words (in English).
#include "channel/OutcomeWords.h"
#include "channel/TextTable.h"
#include "cli/AlignedColumns.h"
#include "cli/DisplayWidth.h"
#include "cli/OutcomeTexts.h"
#include "cli/TerminalText.h"
#include "support/GTestNames.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(CliWordsTest, NetworkTextIsEscapedForTheTerminal)
{
    const struct {
        QString received;
        QString shown;
    } cases[] = {
        {u"2.38.3"_s, u"2.38.3"_s},
        {u"\x1b]0;title\x07"_s, u"\\x1b]0;title\\x07"_s},
        {u"a\x1b[2Jb\r\n"_s, u"a\\x1b[2Jb\\x0d\\x0a"_s},
        {u"\x7f\u009b"_s, u"\\x7f\\x9b"_s},                 // DEL and the one-character CSI
        {u"ab\u202Ecd"_s, u"ab\\u{202e}cd"_s},              // right-to-left override
        {u"C:\\x1b"_s, u"C:\\x5cx1b"_s},                    // a backslash cannot fake an escape
        {u"\U0001F600 \u00e9"_s, u"\U0001F600 \u00e9"_s},   // printable text beyond ASCII stays
        {QString(QChar(0xD800)) + u"x"_s, u"\\u{d800}x"_s}, // half a surrogate pair
    };
    for (const auto &row : cases)
        EXPECT_EQ(terminalSafe(row.received), row.shown) << row.received.toStdString();
}

// A terminal shows a wide (East Asian Wide or Fullwidth) character in two
// columns: the columns are padded by what the terminal shows, not by characters.
TEST(CliWordsTest, ColumnsLineUpByDisplayWidth)
{
    const struct {
        const char *name;
        QList<QStringList> rows;
        QString lines;
    } cases[] = {
        {"ascii", {{u"Name"_s, u"Mode"_s, u"Version"_s}, {u"Wifly-GSX-0b"_s, u"Ad-hoc"_s, u"2.38.3"_s}},
         u"Name          Mode    Version\n"
         u"Wifly-GSX-0b  Ad-hoc  2.38.3\n"_s},
        {"japanese", {{u"デバイス名"_s, u"接続モード"_s, u"バージョン"_s},
                      {u"Wifly-GSX-0b"_s, u"アドホック"_s, u"2.38.3"_s},
                      {u"Wifly-GSX-0c"_s, u"インフラストラクチャ"_s, u"2.38.3"_s}},
         u"デバイス名    接続モード            バージョン\n"
         u"Wifly-GSX-0b  アドホック            2.38.3\n"
         u"Wifly-GSX-0c  インフラストラクチャ  2.38.3\n"_s},
        // Fullwidth Latin is wide; halfwidth katakana and a combining accent are not.
        {"fullwidth_halfwidth_combining", {{u"ＡＢ"_s, u"x"_s}, {u"ｱｲｳｴ"_s, u"y"_s}, {u"e\u0301e\u0301e\u0301"_s, u"z"_s}},
         u"ＡＢ  x\n"
         u"ｱｲｳｴ  y\n"
         u"e\u0301e\u0301e\u0301   z\n"_s},
        // Beyond the Basic Multilingual Plane: one character, two UTF-16 units, two columns.
        {"emoji", {{u"\U0001F600"_s, u"a"_s}, {u"abc"_s, u"b"_s}}, u"\U0001F600   a\nabc  b\n"_s},
    };
    for (const auto &row : cases)
        EXPECT_EQ(alignedColumns(row.rows), row.lines) << row.name;
}

// A line cut to the terminal's width keeps whole characters and the marks
// that combine with the last of them.
TEST(CliWordsTest, FittedToWidthCutsBetweenCharacters)
{
    const struct {
        QString text;
        int columns;
        QString fitted;
    } cases[] = {
        {u"127.0.9.1: 30%"_s, 9, u"127.0.9.1"_s},
        {u"abc"_s, 3, u"abc"_s},
        {u"ダウンロード中"_s, 5, u"ダウ"_s},
        {u"ダウンロード中"_s, 4, u"ダウ"_s},
        {u"e\u0301x"_s, 1, u"e\u0301"_s},
        {u"\U0001F600a"_s, 1, QString()},
        {u"\U0001F600a"_s, 2, u"\U0001F600"_s},
    };
    for (const auto &row : cases)
        EXPECT_EQ(fittedToWidth(row.text, row.columns), row.fitted) << row.text.toStdString() << " " << row.columns;
}

// In English a person reads the results and reasons in the words the JSON
// uses, so that what the summary shows can be looked up in the manual page.
TEST(CliWordsTest, EnglishResultsAndReasonsAreTheJsonWords)
{
    if (runLanguage() != TextLanguage::English)
        GTEST_SKIP() << "the interface language is not English";
    for (const Result result : OutcomeWords::allResults)
        EXPECT_EQ(OutcomeTexts::of(result), OutcomeWords::of(result));
    for (const ReasonCode reason : OutcomeWords::allReasons)
        EXPECT_EQ(OutcomeTexts::of(reason), OutcomeWords::of(reason));
    EXPECT_TRUE(OutcomeTexts::of(ReasonCode::None).isEmpty());
    EXPECT_EQ(OutcomeTexts::of(UpdatePath::Download), u"path "_s + OutcomeWords::of(UpdatePath::Download));
    EXPECT_EQ(OutcomeTexts::of(UpdatePath::BootImage), u"path "_s + OutcomeWords::of(UpdatePath::BootImage));
}

} // namespace
