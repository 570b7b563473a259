# SPDX-License-Identifier: MIT
"""The texts a user reads during the run, by text number, as the windows show
them (line breaks as a single newline)."""

TEXTS = {
    "en": {
        134: "Version",
        138: "IP Address",
        146: "Device Name",
        147: "Access Mode",
        161: "Infrastructure",
        170: "Blink LED",
        171: "Green LED is on the blink.",
        172: "Search for devices",
        173: "Searching for TAMSEL.\nPlease wait for a moment.",
        186: "TAMSEL Firmup Utility",
        189: "Selected Device",
        224: "Selecting Device",
        225: "Rescan",
        226: "Check LED",
        230: "Exit",
        247: "Failed to firm up.\nPlease power on and after then off TAMSEL, and try to firm up again.",
        249: "Updating firmware has been succeeded.\nWhen you use TAMSEL with new firmware,\n"
             "you need to reset settings to perform the following operation:\n"
             "turn on the DIP switch 1 and power on TAMSEL,\nand reset settings with \"Corvane\".",
        252: "Update firmware",
        253: "Updating firmware.\nPlease wait for a minute.",
    },
    "ja": {
        134: "バージョン",
        138: "IPアドレス",
        146: "デバイス名",
        147: "接続モード",
        161: "インフラストラクチャ",
        170: "LEDの点滅",
        171: "緑色のLEDを点滅中です。",
        172: "デバイスの検索",
        173: "TAMSELを検索しています。\nしばらくお待ちください。",
        186: "TAMSELファームアップユーティリティ",
        189: "選択中のデバイス",
        224: "デバイスの選択",
        225: "再スキャン",
        226: "LED確認",
        230: "終了",
        247: "ファームウェアの更新に失敗しました。\nTAMSELの電源を入れなおし、再度ファームアップを試みてください。",
        249: "ファームウェアを更新しました。\nTAMSELを更新後のファームウェアで使用するには、\n"
             "ディップスイッチの1番をONにした状態で電源を投入し、\n「Corvane」にて設定を初期化する必要があります。",
        252: "ファームウェアの更新",
        253: "ファームウェアを更新しています。\nしばらくお待ちください。",
    },
}

# What the user's session says about its language.
LOCALE_ENVIRONMENT = {
    "en": {"LANG": "C.UTF-8"},
    "ja": {"LANG": "ja_JP.UTF-8"},
}
