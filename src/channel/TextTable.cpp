// SPDX-License-Identifier: MIT
#include "channel/TextTable.h"

#include <QLocale>
#include <QStringView>

#include <algorithm>
#include <iterator>

namespace {

// Keeps the user texts in English and Japanese and hands out one by its number. A lookup by number
// alone first takes the language of the run, which is worked out once from the system's list of
// interface languages, and then does a binary search in the table. The search depends on the
// ascending order of the numbers, so that order is checked at compile time. The table is constant
// and the language does not change after its first use, so lookups share no state that a later
// call could alter.
struct TextEntry {
    // The search key. The names in TextId belong to an unscoped enum and convert to int without a
    // cast, which lets the table and the callers of loadText() use them directly. Gaps between
    // numbers are fine, such as the one from 138 to 145; only the order matters.
    int number;
    // A view of a string literal, which lives as long as the program, so the entry owns nothing
    // and the whole table can be built at compile time. A view of a temporary QString here would
    // dangle.
    QStringView english;
    // Holds the same placeholders as the English text, but they may stand in another order or
    // occur more often, because they are told apart by number and not by position. ProgressTotals,
    // for one, has %1 before %2 in English and %2 before %1 in Japanese. Renumbering them in one
    // language only would put the caller's values in the wrong places.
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
    {TextId::OpenSettingsButton, u"Open settings file", u"設定ファイルを開く"},
    {TextId::SettingsProblemsHeading, u"Problems in the settings:", u"設定の問題:"},
    {TextId::SettingsWarningsHeading, u"Values that are sent as written but may be meant otherwise:", u"書かれたとおりに送信されますが、意図と異なるかもしれない値:"},
    {TextId::SettingsFilesHeading, u"Settings files (the first one is read first):", u"設定ファイル (上のものから先に読み込みます):"},
    {TextId::SettingsReadDeviceRefused, u"The settings were read. The device did not let the program log in, or did not answer in time.", u"設定は読み込めました。デバイスにログインできなかったか、デバイスが時間内に応答しませんでした。"},
    {TextId::SettingsTakeEffectAtStart, u"Changes to the settings take effect the next time the program starts.", u"設定の変更は、次にプログラムを起動したときに有効になります。"},
    {TextId::SettingsFileAbsent, u"%1 (does not exist)", u"%1 (存在しません)"},
    {TextId::SettingsFileNotCreated, u"The settings file %1 could not be created: %2", u"設定ファイル %1 を作成できませんでした: %2"},
    {TextId::SettingsFileNotOpened, u"No program was found to open the settings file %1.", u"設定ファイル %1 を開くプログラムが見つかりませんでした。"},
    {TextId::SettingsCannotBeRead, u"cannot be read (%1)", u"読み込めません (%1)"},
    {TextId::SettingsDanglingLink, u"a symbolic link to %1, which does not exist", u"%1 へのシンボリックリンクですが、%1 は存在しません"},
    {TextId::SettingsNotRegularFile, u"not a regular file", u"通常のファイルではありません"},
    {TextId::SettingsForeignSection, u"only the section [General] is read; the keys below this header are not", u"読み込むのは [General] セクションだけです。この見出しより下のキーは読み込まれません"},
    {TextId::SettingsNotKeyValue, u"not a Key=value line", u"Key=value の形の行ではありません"},
    {TextId::SettingsBlanksAroundKey, u"%1: write the key without blanks around it, %1=value", u"%1: キーの前後に空白を入れずに %1=value と書いてください"},
    {TextId::SettingsUnknownKey, u"unknown key", u"不明なキーです"},
    {TextId::SettingsUnknownKeyNear, u"unknown key; did you mean %1?", u"不明なキーです。%1 のことですか？"},
    {TextId::SettingsKeySetTwice, u"%1 is set a second time (first on line %2)", u"%1 が2回設定されています (最初は %2 行目)"},
    {TextId::SettingsValueNotUtf8, u"the value of %1 is not UTF-8 text", u"%1 の値が UTF-8 のテキストではありません"},
    {TextId::SettingsValueControlCharacter, u"the value of %1 holds a control character (a tab, for one)", u"%1 の値に制御文字 (タブなど) が含まれています"},
    {TextId::SettingsValueEmpty, u"%1 is empty: set it in %2 or %3", u"%1 が空です: %2 または %3 で設定してください"},
    {TextId::SettingsValueQuoted, u"the value of %1 begins and ends with a quotation mark; the marks are sent as part of the value", u"%1 の値が引用符で始まり引用符で終わっています。引用符も値の一部として送信されます"},
    {TextId::SettingsValueBlankAtEnd, u"the value of %1 begins or ends with a blank; the blank is sent as part of the value", u"%1 の値が空白で始まるか空白で終わっています。空白も値の一部として送信されます"},
    {TextId::FirmwareOlder, u"The firmware is older than 2.38.3: this program cannot update it.", u"ファームウェアが2.38.3より古いため、このプログラムでは更新できません。"},
    {TextId::FirmwareVersionUnknown, u"The firmware version is unknown or not written as 2.38.3: this program cannot update it.", u"ファームウェアのバージョンが不明か、2.38.3とは異なる書き方のため、このプログラムでは更新できません。"},
    {TextId::MacAddressColumn, u"MAC Address", u"MACアドレス"},
    {TextId::UpdatableColumn, u"Updatable", u"更新可能"},
    {TextId::ResultColumn, u"Result", u"結果"},
    {TextId::WhyColumn, u"Why", u"理由"},
    {TextId::Yes, u"yes", u"はい"},
    {TextId::No, u"no", u"いいえ"},
    {TextId::VersionNotKnown, u"unknown", u"不明"},
    {TextId::ListeningFor, u"Listening for announcements for %1 s...", u"%1 秒間、デバイスのアナウンスを待ち受けています..."},
    {TextId::ListeningForUpTo, u"Listening for announcements for up to %1 s...", u"最大 %1 秒間、デバイスのアナウンスを待ち受けています..."},
    {TextId::NoDeviceHeard, u"no device was heard within %1 s", u"%1 秒以内にアナウンスしたデバイスはありません"},
    {TextId::DeadlinePassed, u"the deadline passed: devices not started are not done", u"期限を過ぎました: 開始していないデバイスは処理されていません"},
    {TextId::PathBootImage, u"path boot-image", u"経路: 保存済みイメージ"},
    {TextId::PathDownload, u"path download", u"経路: ダウンロード"},
    {TextId::ChangedAllTheSame, u"changed", u"変更あり"},
    {TextId::LedMayBeBlinking, u"the LED may still be blinking", u"LEDがまだ点滅している可能性があります"},
    {TextId::VerificationColumn, u"Verification", u"検証"},
    {TextId::UpdatedWaitsForRestart, u"updated %1 UTC, waits for the module's restart; --force updates it again", u"%1 (UTC) に更新済みで、モジュールの再起動を待っています。--force で再度更新します"},
    {TextId::OtherModuleThanOnRecord, u"another module than on record (was %1)", u"記録とは別のモジュールです (以前は %1)"},
    {TextId::ResultOk, u"ok", u"正常"},
    {TextId::ResultUpdated, u"updated", u"更新済み"},
    {TextId::ResultWouldUpdate, u"would-update", u"更新予定"},
    {TextId::ResultUpToDate, u"up-to-date", u"最新"},
    {TextId::ResultNotApplicable, u"not-applicable", u"対象外"},
    {TextId::ResultRefused, u"refused", u"拒否"},
    {TextId::ResultFailed, u"failed", u"失敗"},
    {TextId::ResultNotDone, u"not-done", u"未実施"},
    {TextId::ResultNotFound, u"not-found", u"見つかりません"},
    {TextId::ResultRestartPending, u"restart-pending", u"再起動待ち"},
    {TextId::ReasonVersionUnknown, u"version-unknown", u"バージョン不明"},
    {TextId::ReasonNotFound, u"not-found", u"見つかりません"},
    {TextId::ReasonNoAnswer, u"no-answer", u"応答なし"},
    {TextId::ReasonNoMac, u"no-mac", u"MACアドレス不明"},
    {TextId::ReasonAdHoc, u"ad-hoc", u"アドホックモード"},
    {TextId::ReasonNoInternet, u"no-internet", u"インターネット接続なし"},
    {TextId::ReasonSettings, u"settings", u"設定不足"},
    {TextId::ReasonPasswordRequired, u"password-required", u"パスワードが必要"},
    {TextId::ReasonWrongPassword, u"wrong-password", u"パスワード誤り"},
    {TextId::ReasonUpdateFailed, u"update-failed", u"更新失敗"},
    {TextId::ReasonInterrupted, u"interrupted", u"中断"},
    {TextId::ReasonDeadline, u"deadline", u"期限切れ"},
    {TextId::ReasonListenFailed, u"listen-failed", u"待ち受け失敗"},
    {TextId::ReasonRolloutHalted, u"rollout-halted", u"展開中止"},
    {TextId::VerificationConfirmed, u"confirmed", u"確認済み"},
    {TextId::VerificationRestartPending, u"restart-pending", u"再起動待ち"},
    {TextId::VerificationNotTaken, u"not-taken", u"未適用"},
    {TextId::VerificationSilent, u"silent", u"応答なし"},
    {TextId::VerificationNotChecked, u"not-checked", u"未確認"},
    {TextId::StageInternetCheck, u"checking internet access", u"インターネット接続を確認中"},
    {TextId::StageImagesListed, u"stored images listed", u"保存済みイメージを確認済み"},
    {TextId::StageDownloading, u"downloading, attempt %1 of 3", u"ダウンロード中 (%1/3 回目)"},
    {TextId::StageInstalled, u"new firmware installed", u"新しいファームウェアをインストール済み"},
    {TextId::ProgressTotals, u"%1 of %2 devices ended, %3 under way, %4 waiting", u"%2 台中 %1 台終了、%3 台実行中、%4 台待機中"},
    {TextId::RolloutHaltedCanary, u"The rollout halted: the canary %1 did not pass (%2); the rest were not started.", u"展開を中止しました: カナリア %1 が合格しなかったため (%2)、残りのデバイスは開始していません。"},
    {TextId::RolloutHaltedFailures, u"The rollout halted: %1 device(s) failed (--max-failures); no further device was started.", u"展開を中止しました: %1 台が失敗したため (--max-failures)、それ以上のデバイスは開始していません。"},
    {TextId::StageWatching, u"waiting for the module to announce its new firmware", u"モジュールが新しいファームウェアを通知するのを待っています"},
    {TextId::StageVerified, u"verification %1", u"検証: %1"},
    {TextId::StoppingOnInterrupt, u"%1: stopping: devices that already took the update command finish, no further device is started. Press Ctrl+C again to end at once.", u"%1: 停止しています: 更新コマンドを受け取ったデバイスは最後まで更新し、新しいデバイスは開始しません。すぐに終了するにはもう一度 Ctrl+C を押してください。"},
    {TextId::StoppingOnTerminate, u"%1: stopping: devices that already took the update command finish, no further device is started. A second signal ends at once.", u"%1: 停止しています: 更新コマンドを受け取ったデバイスは最後まで更新し、新しいデバイスは開始しません。もう一度シグナルを受け取るとすぐに終了します。"},
    {TextId::EndedByInterrupt, u"%1: interrupted", u"%1: 中断されました"},
    {TextId::EndedByTerminate, u"%1: terminated", u"%1: 終了要求 (SIGTERM) により終了しました"},
    {TextId::StageVerifiedVersion, u"verification %1, version %2", u"検証: %1、バージョン %2"},
    {TextId::ResultHeld, u"held", u"保留"},
    {TextId::ReasonNotTakenBefore, u"not-taken-before", u"前回の更新が未適用"},
    {TextId::UpdateDidNotTakeHeld, u"updated %1 UTC, but the new firmware did not take: not updated again; --force tries again", u"%1 (UTC) に更新しましたが新しいファームウェアが適用されなかったため、再度更新しません。--force で再度試みます"},
    {TextId::CanaryNotWatched, u"its announcements could not be watched", u"アナウンスを監視できませんでした"},
    {TextId::VerifiedLater, u"%1 later", u"%1 (後日)"},
    {TextId::CanaryResult, u"result %1", u"結果: %1"},
    {TextId::ReasonNotRecorded, u"not-recorded", u"記録不可"},
    {TextId::RolloutHaltedLedger, u"The rollout halted: the ledger stayed locked by another program, and no module is changed off the record; no further device was started.", u"展開を中止しました: 台帳が他のプログラムにロックされたままで、記録なしにモジュールを変更しないため、それ以上のデバイスは開始していません。"},
    {TextId::RolloutHaltedCanaryAlone, u"The rollout halted: the canary %1 did not pass (%2); no other device was left to start.", u"展開を中止しました: カナリア %1 が合格しませんでした (%2)。ほかに開始するデバイスはありませんでした。"},
    {TextId::StartedColumn, u"Started (UTC)", u"開始 (UTC)"},
    {TextId::OperationColumn, u"Operation", u"操作"},
    {TextId::BeforeColumn, u"Before", u"更新前"},
    {TextId::AfterColumn, u"After", u"更新後"},
    {TextId::FirstSeenColumn, u"First Seen (UTC)", u"初回確認 (UTC)"},
    {TextId::LastSeenColumn, u"Last Seen (UTC)", u"最終確認 (UTC)"},
    {TextId::RestartPendingSinceColumn, u"Restart Pending Since (UTC)", u"再起動待ちの開始 (UTC)"},
    {TextId::Forgotten, u"forgotten: %1", u"記録から削除しました: %1"},
    {TextId::NotOnRecord, u"not on record: %1", u"記録にありません: %1"},
    {TextId::OperationRunning, u"running", u"実行中"},
    {TextId::OperationInterrupted, u"interrupted", u"中断"},
    {TextId::OperationUpdate, u"update", u"更新"},
    {TextId::OperationDryRun, u"dry-run", u"試行"},
    {TextId::OperationLedCheck, u"led", u"LED確認"},
    {TextId::HeldSinceColumn, u"Held Since (UTC)", u"保留の開始 (UTC)"},
    {TextId::ModuleChanged, u"changed", u"変更あり"},
    {TextId::ModuleNotChanged, u"not changed", u"変更なし"},
};

// The binary search in loadText() is only valid on a sorted table. An entry added out of order,
// say 300 placed after 303, would make some numbers impossible to find while others still worked,
// so it stops the build instead. The comparison is a strict "less than", which means that two
// neighbours with the same number also pass; the search would then return the first of them and
// the second would never be shown.
static_assert(std::is_sorted(std::begin(textTable), std::end(textTable),
                             [](const TextEntry &a, const TextEntry &b) { return a.number < b.number; }));

} // namespace

// Looks only at the first entry, the language the user prefers most; later ones are not tried. A
// list of "ja-JP", "en-US" gives Japanese, while "fr-FR", "ja-JP" gives English, although Japanese
// is the only language in that list that the table has. The list comes in as a parameter and the
// system is not asked here, so the result depends on nothing but the argument.
TextLanguage chooseLanguage(const QStringList &uiLanguages)
{
    // The test for an empty list has to come first, because first() may not be called on a list
    // without elements. A system that names no language gets English, the same answer as for a
    // language the table does not have.
    if (uiLanguages.isEmpty() || uiLanguages.first().isEmpty())
        return TextLanguage::English;
    // QLocale accepts both "ja-JP" and "ja_JP" and does not mistake other
    // languages whose codes merely start with "ja" for Japanese.
    return QLocale(uiLanguages.first()).language() == QLocale::Japanese ? TextLanguage::Japanese
                                                                          : TextLanguage::English;
}

// The language for the whole run. It is settled by the first call, and every later call returns
// the same value, so texts loaded by number alone cannot change language halfway through, even if
// the user changes the system's setting meanwhile. Such a change shows only after a restart of the
// program.
TextLanguage runLanguage()
{
    // Initialization of a local static happens once, and C++ makes other threads wait for it, so
    // first calls from several threads at the same time need no lock of their own. It also puts
    // off the question to the system until a text is first needed.
    static const TextLanguage language = chooseLanguage(QLocale::system().uiLanguages());
    return language;
}

// Returns the text in the language asked for, whatever the language of the run is. Placeholders
// such as %1 come back unfilled and are left to the caller, and "\r\n" stays in the text as two
// characters. A number without an entry gives a null QString and no error, so a new name in TextId
// also needs a row in the table before anything is shown for it.
QString loadText(int number, TextLanguage language)
{
    // Finds the first entry whose number is not below the one wanted, which is not yet proof of a
    // match. For 136 that is the entry 136 itself; for 140 it is 145, the next one up; for 500,
    // above the last number 496, it is the end of the table.
    const auto entry = std::lower_bound(std::begin(textTable), std::end(textTable), number,
                                        [](const TextEntry &e, int n) { return e.number < n; });
    // Sorts out both kinds of miss. The comparison with the end must stay on the left: for 500
    // there is no entry to read, and || skips the right side. For 140 the entry found carries 145,
    // so the numbers differ and its text is not returned by mistake.
    if (entry == std::end(textTable) || entry->number != number)
        return {};
    // Every value other than Japanese falls back to English. Both branches are views, and
    // toString() copies the chosen one into a QString of its own, so the caller may change the
    // result or fill its placeholders without touching the table.
    return (language == TextLanguage::Japanese ? entry->japanese : entry->english).toString();
}

// The short form for texts shown to the user of this run. Code that needs a certain language
// regardless of the system has to pass it to the other overload.
QString loadText(int number)
{
    return loadText(number, runLanguage());
}
