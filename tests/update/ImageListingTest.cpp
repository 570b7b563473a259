// SPDX-License-Identifier: MIT
#include "update/ImageListing.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// Checks how the number of a stored image is read from the module's listing. bootImageNumber looks
// for the first line containing the exact image name and returns that line's first three
// characters, trimmed, or nothing if no line matches. The table varies line endings, blanks,
// letter case and layout; a separate test covers listingText, which cuts the raw reply before the
// search.
struct ListingCase {
    const char *name;
    const char *listing;
    std::optional<const char *> number; // nothing: the download path follows
};

void PrintTo(const ListingCase &c, std::ostream *out)
{
    *out << c.name;
}

class BootImageNumber : public testing::TestWithParam<ListingCase> {};

TEST_P(BootImageNumber, FindsFirstLineNamingTheImage)
{
    const ListingCase &c = GetParam();
    const auto number = ImageListing::bootImageNumber(QString::fromUtf8(c.listing));
    if (c.number) {
        // Fatal, because the next line dereferences number.
        ASSERT_TRUE(number.has_value());
        EXPECT_EQ(number->toStdString(), *c.number);
    } else {
        EXPECT_FALSE(number.has_value()) << number.value_or(QString()).toStdString();
    }
}

// Cutting to three characters comes before trimming: "\t9\twifly" is cut to tab, 9, tab and gives
// 9, while "1234 wifly" gives 123.
INSTANTIATE_TEST_SUITE_P(
    Listings, BootImageNumber,
    testing::Values(
        ListingCase{"LfLines", "FL# SIZ FLAGS NAME\n12 30 3 wifly3-238.img\n13 31 3 wifly-GSX-400.img\n", "13"},
        ListingCase{"CrLines", "12 30 3 wifly3-238.img\r13 31 3 wifly-GSX-400.img\r", "13"},
        ListingCase{"CrLfLines", "12 30 3 wifly3-238.img\r\n13 31 3 wifly-GSX-400.img\r\n", "13"},
        ListingCase{"BlankAndTwoDigits", " 7 wifly3-238.img\r\n 42 wifly-GSX-400.img\r\n", "42"},
        ListingCase{"TabsTrimmed", "\t9\twifly-GSX-400.img", "9"},
        ListingCase{"FirstMatchWins", "21 wifly-GSX-400.img\n22 wifly-GSX-400.img\n", "21"},
        ListingCase{"NameStartsLine", "wifly-GSX-400.img 30 3\n", "wif"},
        ListingCase{"OnlyThreeCharacters", "1234 wifly-GSX-400.img\n", "123"},
        ListingCase{"OtherLetterCase", "13 31 3 WIFLY-GSX-400.IMG\r\n", std::nullopt},
        ListingCase{"LowerCaseGsx", "13 31 3 wifly-gsx-400.img\r\n", std::nullopt},
        ListingCase{"NameSplitAcrossLines", "13 wifly-GSX\r\n-400.img\r\n", std::nullopt},
        ListingCase{"OtherImagesOnly", "12 30 3 wifly3-238.img\n", std::nullopt},
        ListingCase{"Empty", "", std::nullopt},
        ListingCase{"OnlyLineBreaks", "\r\n\r\n\n\r", std::nullopt}),
    [](const testing::TestParamInfo<ListingCase> &row) { return std::string(row.param.name); });

TEST(ListingText, EndsAtFirstZeroByte)
{
    // The literal is split after \0 because \014 would be read as a single octal escape.
    const char bytes[] = "13 wifly3-238.img\r\n\0" "14 wifly-GSX-400.img\r\n";
    const QString text = ImageListing::listingText(bytes);
    EXPECT_EQ(text, QStringLiteral("13 wifly3-238.img\r\n"));
    // The only matching line, number 14, lies behind the zero byte and must not be offered.
    EXPECT_FALSE(ImageListing::bootImageNumber(text).has_value());
}

} // namespace
