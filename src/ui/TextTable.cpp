/*
 * Keeps the program's numbered texts in English and Japanese in one constant table and looks them
 * up by binary search. A caller that passes only a number gets the run's language, which is worked
 * out from the system's UI languages on first use and then kept. A caller that passes a language
 * as well bypasses that choice. The search relies on the table being in ascending order, which is
 * checked when the file is compiled.
 */
#include "ui/TextTable.h"

#include <QLocale>
#include <QStringView>

#include <algorithm>
#include <iterator>

namespace {

// The views point at string literals, which last as long as the program, so the table can be
// constexpr and needs no allocation at startup.
struct TextEntry {
    int number;
    QStringView english;
    QStringView japanese;
};

// Sorted by number. "\r\n" is a real CR LF pair: message boxes and the wait
// dialog show it as a line break.
constexpr TextEntry textTable[] = {
    {133, u"You had input a wrong password.", u"パスワードが異なります。"},
    {134, u"Version", u"バージョン"},
    {135, u"Ad-hoc", u"アドホック"},
    {136, u"Selected TAMSEL is running with the latest firmware.\r\nYou do not need to update firmware.", u"選択中のTAMSELは最新のファームウェアで動作しています。\r\nファームウェアを更新する必要はありません。"},
    {137, u"Access Point", u"アクセスポイント"},
    {138, u"IP Address", u"IPアドレス"},
    {145, u"Failed to read the settings.", u"設定の読み込みに失敗しました。"},
    {146, u"Device Name", u"デバイス名"},
    {147, u"Access Mode", u"接続モード"},
    {157, u"Failed to send data.", u"データの送信に失敗しました。"},
    {161, u"Infrastructure", u"インフラストラクチャ"},
    {162, u"Please select TAMSEL.", u"TAMSELを選択してください。"},
    {170, u"Blink LED", u"LEDの点滅"},
    {171, u"Green LED is on the blink.", u"緑色のLEDを点滅中です。"},
    {172, u"Search for devices", u"デバイスの検索"},
    {173, u"Searching for TAMSEL.\r\nPlease wait for a moment.", u"TAMSELを検索しています。\r\nしばらくお待ちください。"},
    {184, u"entering password", u"パスワード入力"},
    {186, u"TAMSEL Firmup Utility", u"TAMSELファームアップユーティリティ"},
    {189, u"Selected Device", u"選択中のデバイス"},
    {217, u"Please enter your password.", u"パスワードを入力してください"},
    {224, u"Selecting Device", u"デバイスの選択"},
    {225, u"Rescan", u"再スキャン"},
    {226, u"Check LED", u"LED確認"},
    {230, u"Exit", u"終了"},
    {242, u"Pass Locked", u"パスワードロック"},
    {247, u"Failed to firm up.\r\nPlease power on and after then off TAMSEL, and try to firm up again.", u"ファームウェアの更新に失敗しました。\r\nTAMSELの電源を入れなおし、再度ファームアップを試みてください。"},
    {249, u"Updating firmware has been succeeded.\r\nWhen you use TAMSEL with new firmware,\r\nyou need to reset settings to perform the following operation:\r\nturn on the DIP switch 1 and power on TAMSEL,\r\nand reset settings with \"Corvane\".", u"ファームウェアを更新しました。\r\nTAMSELを更新後のファームウェアで使用するには、\r\nディップスイッチの1番をONにした状態で電源を投入し、\r\n「Corvane」にて設定を初期化する必要があります。"},
    {251, u"To updating firmware, TAMSEL needs to connect the access point that has internet access.", u"ファームウェアの更新を行うにはTAMSELがインターネットアクセスのあるアクセスポイントに接続している必要があります。"},
    {252, u"Update firmware", u"ファームウェアの更新"},
    {253, u"Updating firmware.\r\nPlease wait for a minute.", u"ファームウェアを更新しています。\r\nしばらくお待ちください。"},
};

// An entry placed out of order, such as 134 before 133, stops the build. Equal numbers pass this
// check, and the lookup would then return the first of them.
static_assert(std::is_sorted(std::begin(textTable), std::end(textTable),
                             [](const TextEntry &a, const TextEntry &b) { return a.number < b.number; }));

} // namespace

// Only the first, most preferred language counts: a list of "en-US" then "ja-JP" gives English. So
// does an empty list or any language other than Japanese.
TextLanguage chooseLanguage(const QStringList &uiLanguages)
{
    if (uiLanguages.isEmpty() || uiLanguages.first().isEmpty())
        return TextLanguage::English;
    // QLocale accepts both "ja-JP" and "ja_JP" and does not mistake other
    // languages whose codes merely start with "ja" for Japanese.
    return QLocale(uiLanguages.first()).language() == QLocale::Japanese ? TextLanguage::Japanese
                                                                          : TextLanguage::English;
}

TextLanguage runLanguage()
{
    // A local static is initialised once even when several threads arrive together, so texts
    // loaded from a worker and from the GUI thread share one language.
    static const TextLanguage language = chooseLanguage(QLocale::system().uiLanguages());
    return language;
}

QString loadText(int number, TextLanguage language)
{
    const auto entry = std::lower_bound(std::begin(textTable), std::end(textTable), number,
                                        [](const TextEntry &e, int n) { return e.number < n; });
    // lower_bound() stops at the first number not below the wanted one: 140 lands on 145 and
    // yields an empty string. A number above 253 lands on the end, which is tested first because
    // it must not be dereferenced.
    if (entry == std::end(textTable) || entry->number != number)
        return {};
    return (language == TextLanguage::Japanese ? entry->japanese : entry->english).toString();
}

QString loadText(int number)
{
    return loadText(number, runLanguage());
}
