// SPDX-License-Identifier: MIT
// Network text shown on a terminal.
#include "cli/TerminalText.h"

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

} // namespace
