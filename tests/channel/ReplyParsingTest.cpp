// SPDX-License-Identifier: MIT
#include "channel/ReplyParsing.h"
#include "support/GTestNames.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <climits>
#include <ostream>
#include <string>

using namespace Qt::StringLiterals;

namespace {

// Checks the functions that take a module's reply apart, from splitting it into lines and finding
// a key's value to searching for a marker, reading hex digits and picking the IO value out of a
// raw buffer. They work on text or bytes in memory, so no channel or simulator is needed. After
// this first test each function has a table of rows, which a parameterised test runs one by one
// under the row's name. The later tables lean on zero bytes and buffer sizes, so lengths there are
// part of the case.
TEST(ReplyLines, SplitsAtEveryCrAndLfAndDropsEmptyLines)
{
    // The line holding a single space stays, because empty lines are dropped but nothing is
    // trimmed.
    const QStringList expected{u"a"_s, u"b c"_s, u"d"_s, u" "_s, u"e"_s};
    EXPECT_EQ(replyLines(u"\r\na\rb c\n\r\n\nd\r \re"_s), expected);
    EXPECT_TRUE(replyLines(QString()).isEmpty());

    // A lone surrogate (text that no character set conversion made) is kept
    // like any other character and splits nothing.
    const QString surrogate(QChar(0xD800));
    const QStringList around{surrogate + u"a"_s, u"b"_s + surrogate};
    EXPECT_EQ(replyLines(surrogate + u"a\nb"_s + surrogate), around);
}

struct LineCase {
    const char *name;
    QString text;
    QString key;
    // A null QString equals an empty one, so a missing key and a key without a value look the same
    // here.
    QString expected;
};

void PrintTo(const LineCase &row, std::ostream *out)
{
    *out << row.name;
}

class FindReplyLineTest : public testing::TestWithParam<LineCase> {};

TEST_P(FindReplyLineTest, PicksValueOfFirstLineHoldingKey)
{
    EXPECT_EQ(findReplyLine(GetParam().text, GetParam().key), GetParam().expected);
}

// The first line that holds the key anywhere decides, and the key's length plus one is cut from
// the start of that line, not from the key. With "Join" that is five characters: "xJoin=7" leaves
// "=7" and "abcJoin" leaves "in". A bare "Join" leaves nothing, and the later "Join=2" is not
// tried.
const LineCase lineCases[] = {
    {"second_line", u"Name=home\r\nJoin=1\r\n"_s, u"Join"_s, u"1"_s},
    {"first_line", u"Name=home\r\nJoin=1\r\n"_s, u"Name"_s, u"home"_s},
    {"leading_empty_lines", u"\r\n\r\nJoin=4"_s, u"Join"_s, u"4"_s},
    {"lone_cr_and_lf_separate", u"SSID=a\rAuth=2\nJoin=5"_s, u"Join"_s, u"5"_s},
    {"key_mid_line_cut_from_line_start", u"xJoin=7"_s, u"Join"_s, u"=7"_s},
    {"key_at_line_end", u"abcJoin\r\n"_s, u"Join"_s, u"in"_s},
    {"first_matching_line_decides", u"Join\r\nJoin=2\r\n"_s, u"Join"_s, QString()},
    {"line_exactly_key_and_separator", u"Join=\r\nJoin=3"_s, u"Join"_s, QString()},
    {"missing_key", u"Name=home\r\n"_s, u"Join"_s, QString()},
    {"case_sensitive", u"join=3\r\n"_s, u"Join"_s, QString()},
    {"only_line_breaks", u"\r\n\n\r"_s, u"Join"_s, QString()},
    {"empty_text", QString(), u"Join"_s, QString()},
    {"non_ascii_value", u"Name=Caf\u00e9 \u65e5\u672c\r\n"_s, u"Name"_s, u"Caf\u00e9 \u65e5\u672c"_s},
};

INSTANTIATE_TEST_SUITE_P(Cases, FindReplyLineTest, testing::ValuesIn(lineCases), caseName<LineCase>);

struct MarkerCase {
    const char *name;
    QByteArray reply; // may hold zero bytes; a terminator is appended
    const char *marker;
    bool expected;
};

void PrintTo(const MarkerCase &row, std::ostream *out)
{
    *out << row.name;
}

class ReplyContainsTest : public testing::TestWithParam<MarkerCase> {};

TEST_P(ReplyContainsTest, SearchesExactBytesBeforeFirstZero)
{
    const QByteArray terminated = GetParam().reply + '\0';
    EXPECT_EQ(replyContains(terminated.constData(), GetParam().marker), GetParam().expected);
}

// The row with zero bytes gives explicit lengths, because QByteArray would otherwise end at the
// first zero. Its bytes are x, zero, AOK, zero, so the search sees just "x".
const MarkerCase markerCases[] = {
    {"prompt_alone", "PASS?", "PASS?", true},
    {"prompt_behind_text", "*HELLO*PASS?", "PASS?", true},
    {"lower_case", "pass?", "PASS?", false},
    {"truncated_marker", "PASS", "PASS?", false},
    {"marker_after_zero_byte", QByteArray("AOK\0", 4).prepend(QByteArray("x\0", 2)), "AOK", false},
    {"marker_in_middle", "set ok\r\nAOK\r\n<2.38> ", "AOK", true},
    {"empty_reply", "", "ERR:", false},
};

INSTANTIATE_TEST_SUITE_P(Cases, ReplyContainsTest, testing::ValuesIn(markerCases), caseName<MarkerCase>);

struct HexCase {
    const char *name;
    const char *text;
    // White space, sign and prefix count towards this length: "0x2a" cut to 2 leaves "0x", which
    // reads as 0.
    std::size_t maxLength;
    long expected;
};

void PrintTo(const HexCase &row, std::ostream *out)
{
    *out << row.name;
}

class ParseHexNumberTest : public testing::TestWithParam<HexCase> {};

TEST_P(ParseHexNumberTest, ReadsLikeTheCLibrary)
{
    EXPECT_EQ(parseHexNumber(GetParam().text, GetParam().maxLength), GetParam().expected);
}

// The literal "1\0" "23" is in two parts because "\023" would be a single octal escape. The
// overflow rows have 21 digits, 84 bits, more than a long of 32 or 64 bits can hold.
const HexCase hexCases[] = {
    {"lower_case_digits", "0a00", 4, 0xA00},
    {"mixed_case_digits", "8D0f", 4, 0x8D0F},
    {"empty", "", 4, 0},
    {"no_digits", "zz", 4, 0},
    {"leading_white_space", " \t1f", 4, 0x1F},
    {"minus_sign", "-200", 4, -0x200},
    {"plus_sign_then_junk", "+2zz", 4, 2},
    {"prefix", "0x2a", 4, 0x2A},
    {"upper_case_prefix", "0X2a", 4, 0x2A},
    {"prefix_without_digit", "0xg1", 4, 0},
    {"prefix_cut_by_length", "0x2a", 2, 0},
    {"stops_at_length", "12345", 4, 0x1234},
    {"stops_at_zero_byte", "1\0" "23", 4, 1},
    {"overflow_saturates", "fffffffffffffffffffff", 21, LONG_MAX},
    {"negative_overflow_saturates", "-fffffffffffffffffffff", 22, LONG_MIN},
};

INSTANTIATE_TEST_SUITE_P(Cases, ParseHexNumberTest, testing::ValuesIn(hexCases), caseName<HexCase>);

// A reply buffer as the channel holds it: 2048 bytes and a zero byte after them.
QByteArray replyBufferWith(const QByteArray &content)
{
    QByteArray buffer(2049, '\0');
    // Overwrites as many bytes as it inserts, so the size stays 2049 for content of up to 2049
    // bytes and the rest stays zero.
    buffer.replace(0, content.size(), content);
    return buffer;
}

struct IoCase {
    const char *name;
    QByteArray buffer;
    // std::nullopt means that no value could be read, while 0 is also the result of reading four
    // bytes without a digit.
    std::optional<long> expected;
};

void PrintTo(const IoCase &row, std::ostream *out)
{
    *out << row.name;
}

class ReadIoValueTest : public testing::TestWithParam<IoCase> {};

TEST_P(ReadIoValueTest, ReadsFourBytesThreeAfterFirstLineFeed)
{
    const QByteArray &buffer = GetParam().buffer;
    EXPECT_EQ(readIoValue(buffer.constData(), static_cast<std::size_t>(buffer.size())),
              GetParam().expected);
}

// The index must lie within 0 to 2047, the bytes before the terminator.
QByteArray lineFeedAt(int index)
{
    QByteArray content(2048, '1');
    content[index] = '\n';
    return replyBufferWith(content);
}

// The four value bytes start three after the line feed and must lie inside the buffer, so the line
// feed's index plus 7 may not exceed the size. For 2042 that is 2049, which just fits: three
// digits and the terminator give 0x111. For 2043 it is 2050, and nothing is read. In the short
// buffer it is 8 against a size of 6.
const IoCase ioCases[] = {
    {"bit_set", replyBufferWith("show io\r\n> 0a00\r\n"), 0xA00},
    {"bit_clear", replyBufferWith("\n\r\n8d08"), 0x8D08},
    {"first_line_feed_counts", replyBufferWith("a\nxx0001\nxx0a00"), 1},
    {"ends_after_line_feed", replyBufferWith("show io\r\n"), 0},
    {"ends_inside_value", replyBufferWith("\nxx2"), 2},
    {"no_line_feed", replyBufferWith("show io 0a00"), std::nullopt},
    {"line_feed_after_zero_byte", replyBufferWith(QByteArray("ok\0\nxx0a00", 11)), std::nullopt},
    {"value_ends_at_terminator", lineFeedAt(2042), 0x111},
    {"value_past_terminator", lineFeedAt(2043), std::nullopt},
    {"line_feed_last_byte", lineFeedAt(2047), std::nullopt},
    {"short_buffer", QByteArray("a\nbc1\0", 6), std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Cases, ReadIoValueTest, testing::ValuesIn(ioCases), caseName<IoCase>);

} // namespace
