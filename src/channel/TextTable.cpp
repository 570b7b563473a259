// SPDX-License-Identifier: MIT
#include "channel/TextTable.h"

#include <QLocale>
#include <QStringView>

#include <algorithm>
#include <iterator>

namespace {

struct TextEntry {
    int number;
    QStringView english;
    QStringView japanese;
};

// Sorted by number. "\r\n" is a real CR LF pair: message boxes and the wait
// dialog show it as a line break.
constexpr TextEntry textTable[] = {
    {TextId::WrongPassword, u"You had input a wrong password.", u"パスワードが異なります。"},
    {TextId::VersionColumn, u"Version", u"バージョン"},
    {TextId::AdHoc, u"Ad-hoc", u"アドホック"},
    {TextId::AlreadyLatest, u"Selected TAMSEL is running with the latest firmware.\r\nYou do not need to update firmware.", u"選択中のTAMSELは最新のファームウェアで動作しています。\r\nファームウェアを更新する必要はありません。"},
    {TextId::AccessPoint, u"Access Point", u"アクセスポイント"},
    {TextId::IpAddressColumn, u"IP Address", u"IPアドレス"},
    {TextId::ReadFailed, u"Failed to read the settings.", u"設定の読み込みに失敗しました。"},
    {TextId::DeviceNameColumn, u"Device Name", u"デバイス名"},
    {TextId::AccessModeColumn, u"Access Mode", u"接続モード"},
    {TextId::SendFailed, u"Failed to send data.", u"データの送信に失敗しました。"},
    {TextId::Infrastructure, u"Infrastructure", u"インフラストラクチャ"},
    {TextId::SelectDevice, u"Please select TAMSEL.", u"TAMSELを選択してください。"},
    {TextId::LedCaption, u"Blink LED", u"LEDの点滅"},
    {TextId::LedMessage, u"Green LED is on the blink.", u"緑色のLEDを点滅中です。"},
    {TextId::ScanCaption, u"Search for devices", u"デバイスの検索"},
    {TextId::ScanMessage, u"Searching for TAMSEL.\r\nPlease wait for a moment.", u"TAMSELを検索しています。\r\nしばらくお待ちください。"},
    {TextId::PasswordCaption, u"entering password", u"パスワード入力"},
    {TextId::ProgramTitle, u"TAMSEL Firmup Utility", u"TAMSELファームアップユーティリティ"},
    {TextId::SelectedDeviceLabel, u"Selected Device", u"選択中のデバイス"},
    {TextId::PasswordPrompt, u"Please enter your password.", u"パスワードを入力してください"},
    {TextId::SelectingDeviceGroup, u"Selecting Device", u"デバイスの選択"},
    {TextId::RescanButton, u"Rescan", u"再スキャン"},
    {TextId::CheckLedButton, u"Check LED", u"LED確認"},
    {TextId::ExitButton, u"Exit", u"終了"},
    {TextId::PassLocked, u"Pass Locked", u"パスワードロック"},
    {TextId::UpdateFailed, u"Failed to firm up.\r\nPlease power on and after then off TAMSEL, and try to firm up again.", u"ファームウェアの更新に失敗しました。\r\nTAMSELの電源を入れなおし、再度ファームアップを試みてください。"},
    {TextId::UpdateSucceeded, u"Updating firmware has been succeeded.\r\nWhen you use TAMSEL with new firmware,\r\nyou need to reset settings to perform the following operation:\r\nturn on the DIP switch 1 and power on TAMSEL,\r\nand reset settings with \"Corvane\".", u"ファームウェアを更新しました。\r\nTAMSELを更新後のファームウェアで使用するには、\r\nディップスイッチの1番をONにした状態で電源を投入し、\r\n「Corvane」にて設定を初期化する必要があります。"},
    {TextId::NoInternetAccess, u"To updating firmware, TAMSEL needs to connect the access point that has internet access.", u"ファームウェアの更新を行うにはTAMSELがインターネットアクセスのあるアクセスポイントに接続している必要があります。"},
    {TextId::UpdateCaption, u"Update firmware", u"ファームウェアの更新"},
    {TextId::UpdateMessage, u"Updating firmware.\r\nPlease wait for a minute.", u"ファームウェアを更新しています。\r\nしばらくお待ちください。"},
};

static_assert(std::is_sorted(std::begin(textTable), std::end(textTable),
                             [](const TextEntry &a, const TextEntry &b) { return a.number < b.number; }));

} // namespace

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
    static const TextLanguage language = chooseLanguage(QLocale::system().uiLanguages());
    return language;
}

QString loadText(int number, TextLanguage language)
{
    const auto entry = std::lower_bound(std::begin(textTable), std::end(textTable), number,
                                        [](const TextEntry &e, int n) { return e.number < n; });
    if (entry == std::end(textTable) || entry->number != number)
        return {};
    return (language == TextLanguage::Japanese ? entry->japanese : entry->english).toString();
}

QString loadText(int number)
{
    return loadText(number, runLanguage());
}
