// SPDX-License-Identifier: MIT
#include "channel/TextTable.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <ostream>
#include <set>

namespace {

// Compares the texts that loadText() returns with a second copy kept here, then checks rules that
// hold across the table: empty results for unknown numbers, paired line breaks and equal
// placeholders in both languages. The rows of expectedTexts feed three tests, as the expected
// wording, as the set of known numbers and as the list of texts whose line breaks are checked. The
// last tests cover how the language is chosen, from a given list of interface languages and for
// the running program.
struct ExpectedText {
    int number;
    const char *english;
    const char *japanese;
};

// Written out by hand, in UTF-8, apart from the table in the product.
const ExpectedText expectedTexts[] = {
    {133, "You had input a wrong password.", "パスワードが異なります。"},
    {134, "Version", "バージョン"},
    {135, "Ad-hoc", "アドホック"},
    {136,
     "Selected TAMSEL is running with the latest firmware.\r\n"
     "You do not need to update firmware.",
     "選択中のTAMSELは最新のファームウェアで動作しています。\r\n"
     "ファームウェアを更新する必要はありません。"},
    {137, "Access Point", "アクセスポイント"},
    {138, "IP Address", "IPアドレス"},
    {145, "Failed to read the settings.", "設定の読み込みに失敗しました。"},
    {146, "Device Name", "デバイス名"},
    {147, "Access Mode", "接続モード"},
    {157, "Failed to send data.", "データの送信に失敗しました。"},
    {161, "Infrastructure", "インフラストラクチャ"},
    {162, "Please select TAMSEL.", "TAMSELを選択してください。"},
    {170, "Blink LED", "LEDの点滅"},
    {171, "Green LED is on the blink.", "緑色のLEDを点滅中です。"},
    {172, "Search for devices", "デバイスの検索"},
    {173, "Searching for TAMSEL.\r\nPlease wait for a moment.", "TAMSELを検索しています。\r\nしばらくお待ちください。"},
    {184, "entering password", "パスワード入力"},
    {186, "TAMSEL Firmup Utility", "TAMSELファームアップユーティリティ"},
    {189, "Selected Device", "選択中のデバイス"},
    {217, "Please enter your password.", "パスワードを入力してください"},
    {224, "Selecting Device", "デバイスの選択"},
    {225, "Rescan", "再スキャン"},
    {226, "Check LED", "LED確認"},
    {230, "Exit", "終了"},
    {242, "Pass Locked", "パスワードロック"},
    {247,
     "Failed to firm up.\r\n"
     "Please power on and after then off TAMSEL, and try to firm up again.",
     "ファームウェアの更新に失敗しました。\r\n"
     "TAMSELの電源を入れなおし、再度ファームアップを試みてください。"},
    {249,
     "Updating firmware has been succeeded.\r\n"
     "When you use TAMSEL with new firmware,\r\n"
     "you need to reset settings to perform the following operation:\r\n"
     "turn on the DIP switch 1 and power on TAMSEL,\r\n"
     "and reset settings with \"Corvane\".",
     "ファームウェアを更新しました。\r\n"
     "TAMSELを更新後のファームウェアで使用するには、\r\n"
     "ディップスイッチの1番をONにした状態で電源を投入し、\r\n"
     "「Corvane」にて設定を初期化する必要があります。"},
    {251, "To updating firmware, TAMSEL needs to connect the access point that has internet access.",
     "ファームウェアの更新を行うにはTAMSELがインターネットアクセスのあるアクセスポイントに接続している必要があります。"},
    {252, "Update firmware", "ファームウェアの更新"},
    {253, "Updating firmware.\r\nPlease wait for a minute.", "ファームウェアを更新しています。\r\nしばらくお待ちください。"},
};

// Shows a failing row as, for example, "text 133" instead of the bytes of its number and pointers.
void PrintTo(const ExpectedText &expected, std::ostream *out)
{
    *out << "text " << expected.number;
}

class TextTableEntry : public testing::TestWithParam<ExpectedText> {};

TEST_P(TextTableEntry, MatchesInBothLanguages)
{
    const ExpectedText &expected = GetParam();
    EXPECT_EQ(loadText(expected.number, TextLanguage::English), QString::fromUtf8(expected.english));
    EXPECT_EQ(loadText(expected.number, TextLanguage::Japanese), QString::fromUtf8(expected.japanese));
}

INSTANTIATE_TEST_SUITE_P(AllTexts, TextTableEntry, testing::ValuesIn(expectedTexts),
                         [](const testing::TestParamInfo<ExpectedText> &row) {
                             // The number serves as the test's name, so each number may stand in
                             // the table once; googletest refuses duplicate names in a suite.
                             return std::to_string(row.param.number);
                         });

TEST(TextTable, NumbersOutsideTheTableGiveEmptyTexts)
{
    // A text numbered from 100 to 299 that is added to the product but not to expectedTexts fails
    // this test, since its number is then taken for a gap.
    std::set<int> known;
    for (const ExpectedText &expected : expectedTexts)
        known.insert(expected.number);
    // Every number around and between the known ones, plus values far outside.
    for (int number : {-1, 0, 1, 65535, 65536, 1 << 20}) {
        EXPECT_TRUE(loadText(number, TextLanguage::English).isEmpty()) << number;
        EXPECT_TRUE(loadText(number, TextLanguage::Japanese).isEmpty()) << number;
    }
    // Covers the gaps inside the table, such as 139 to 144, and stops before 300, where the
    // program's own texts begin.
    for (int number = 100; number < 300; ++number) {
        if (known.count(number))
            continue;
        EXPECT_TRUE(loadText(number, TextLanguage::English).isEmpty()) << number;
        EXPECT_TRUE(loadText(number, TextLanguage::Japanese).isEmpty()) << number;
    }
}

TEST(TextTable, LineBreaksAreRealCarriageReturnLineFeedPairs)
{
    for (const ExpectedText &expected : expectedTexts) {
        for (TextLanguage language : {TextLanguage::English, TextLanguage::Japanese}) {
            const QString text = loadText(expected.number, language);
            // A backslash would mean that an escape such as \r was stored as two characters
            // instead of a control character.
            EXPECT_FALSE(text.contains(u'\\')) << expected.number;
            // Equal counts of carriage returns, line feeds and pairs leave no room for a lone one.
            // "a\r\nb\n" has one pair and one carriage return but two line feeds, so the next
            // check would fail.
            EXPECT_EQ(text.count(u'\r'), text.count(QStringLiteral("\r\n"))) << expected.number;
            EXPECT_EQ(text.count(u'\n'), text.count(QStringLiteral("\r\n"))) << expected.number;
        }
    }
    // Fixed counts are needed as well, because the comparisons above also hold for a text that has
    // lost all its line breaks.
    EXPECT_EQ(loadText(TextId::UpdateSucceeded, TextLanguage::English).count(QStringLiteral("\r\n")), 4);
    EXPECT_EQ(loadText(TextId::UpdateSucceeded, TextLanguage::Japanese).count(QStringLiteral("\r\n")), 3);
}

TEST(TextTable, QuotationMarksAroundTheConfigurationTool)
{
    EXPECT_TRUE(loadText(TextId::UpdateSucceeded, TextLanguage::English).contains(QStringLiteral("\"Corvane\".")));
    // The Japanese text has corner brackets, U+300C and U+300D, where the English one has straight
    // quotation marks.
    EXPECT_TRUE(loadText(TextId::UpdateSucceeded, TextLanguage::Japanese).contains(QString::fromUtf8("\u300cCorvane\u300d")));
}

TEST(TextTable, JapanesePasswordPromptHasNoFullStop)
{
    // U+3002 is the ideographic full stop, which other Japanese texts in the table do end with.
    EXPECT_FALSE(loadText(TextId::PasswordPrompt, TextLanguage::Japanese).endsWith(u'\u3002'));
    EXPECT_TRUE(loadText(TextId::PasswordPrompt, TextLanguage::English).endsWith(u'.'));
}

// The program's own texts from 300 up (the settings' details and problems)
// and from 400 up (the command-line program's): each in both languages, with
// the same placeholders, so that no file, line, key or count is lost in one of
// them.
TEST(TextTable, OwnTextsHaveBothLanguagesAndTheSamePlaceholders)
{
    // Matches a percent sign and one digit, so "%10" would be seen as "%1".
    const QRegularExpression placeholder(QStringLiteral("%[1-9]"));
    // Returns a set, so a translation may change the order of the placeholders or repeat one: "%1
    // of %2" and "%2: %1" compare equal.
    const auto placeholders = [&placeholder](const QString &text) {
        std::set<QString> found;
        for (const QRegularExpressionMatch &match : placeholder.globalMatch(text))
            found.insert(match.captured());
        return found;
    };
    // This range may have no gaps, as an empty text fails. A text added after
    // SettingsValueBlankAtEnd is not covered until the upper bound moves with it.
    for (int number = TextId::OpenSettingsButton; number <= TextId::SettingsValueBlankAtEnd; ++number) {
        const QString english = loadText(number, TextLanguage::English);
        const QString japanese = loadText(number, TextLanguage::Japanese);
        EXPECT_FALSE(english.isEmpty()) << number;
        EXPECT_FALSE(japanese.isEmpty()) << number;
        EXPECT_EQ(placeholders(english), placeholders(japanese)) << number;
    }
    int commandLineTexts = 0;
    // Gaps are allowed in this range: a number passes if it is empty in both languages, but not if
    // just one of them has a text.
    for (int number = TextId::FirmwareOlder; number < 500; ++number) {
        const QString english = loadText(number, TextLanguage::English);
        const QString japanese = loadText(number, TextLanguage::Japanese);
        EXPECT_EQ(english.isEmpty(), japanese.isEmpty()) << number;
        EXPECT_EQ(placeholders(english), placeholders(japanese)) << number;
        commandLineTexts += english.isEmpty() ? 0 : 1;
    }
    // Without this minimum the loop would also pass if the whole range were empty.
    EXPECT_GE(commandLineTexts, 2);
}

TEST(TextTable, RunLanguageIsStableAndServesLoadText)
{
    // The language depends on the machine that runs the test, so none is expected by name. What
    // counts is that a second call agrees and that loadText() without a language gives the same
    // text as with this one.
    const TextLanguage language = runLanguage();
    EXPECT_EQ(runLanguage(), language);
    EXPECT_EQ(loadText(TextId::ProgramTitle), loadText(TextId::ProgramTitle, language));
    EXPECT_TRUE(loadText(999).isEmpty());
}

struct LanguageCase {
    const char *name;
    // In order of preference; the first entry alone decides, so "de-DE" before "ja-JP" gives
    // English.
    QStringList uiLanguages;
    TextLanguage expected;
};

class LanguageChoice : public testing::TestWithParam<LanguageCase> {};

TEST_P(LanguageChoice, FollowsTheFirstInterfaceLanguage)
{
    EXPECT_EQ(chooseLanguage(GetParam().uiLanguages), GetParam().expected);
}

// The rows cover both separators, "ja_JP" and "ja-JP", and a near miss: "jv-ID" shares its first
// letter with Japanese but gives English. An empty first entry and an empty list give English too,
// so chooseLanguage() has to cope with a list that has no first entry.
INSTANTIATE_TEST_SUITE_P(
    Languages, LanguageChoice,
    testing::Values(LanguageCase{"ja", {QStringLiteral("ja")}, TextLanguage::Japanese},
                    LanguageCase{"ja_JP", {QStringLiteral("ja_JP")}, TextLanguage::Japanese},
                    LanguageCase{"ja_JP_bcp47", {QStringLiteral("ja-JP"), QStringLiteral("en-US")},
                                 TextLanguage::Japanese},
                    LanguageCase{"en", {QStringLiteral("en")}, TextLanguage::English},
                    LanguageCase{"en_US", {QStringLiteral("en-US")}, TextLanguage::English},
                    LanguageCase{"de_DE", {QStringLiteral("de_DE")}, TextLanguage::English},
                    LanguageCase{"javanese", {QStringLiteral("jv-ID")}, TextLanguage::English},
                    LanguageCase{"japanese_second", {QStringLiteral("de-DE"), QStringLiteral("ja-JP")},
                                 TextLanguage::English},
                    LanguageCase{"c_locale", {QStringLiteral("C")}, TextLanguage::English},
                    LanguageCase{"empty_entry", {QString()}, TextLanguage::English},
                    LanguageCase{"empty_list", {}, TextLanguage::English}),
    [](const testing::TestParamInfo<LanguageCase> &row) { return std::string(row.param.name); });

} // namespace
