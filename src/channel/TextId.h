// SPDX-License-Identifier: MIT
#pragma once

// The numbers of the user texts that loadText() knows, by what each says.
namespace TextId {
enum : int {
    WrongPassword = 133,        // "You had input a wrong password."
    VersionColumn = 134,
    AdHoc = 135,
    AlreadyLatest = 136,        // the selected device needs no update
    AccessPoint = 137,
    IpAddressColumn = 138,
    ReadFailed = 145,           // "Failed to read the settings."
    DeviceNameColumn = 146,
    AccessModeColumn = 147,
    SendFailed = 157,           // "Failed to send data."
    Infrastructure = 161,
    SelectDevice = 162,         // "Please select TAMSEL."
    LedCaption = 170,
    LedMessage = 171,
    ScanCaption = 172,
    ScanMessage = 173,
    PasswordCaption = 184,
    ProgramTitle = 186,         // main window and message box title
    SelectedDeviceLabel = 189,
    PasswordPrompt = 217,
    SelectingDeviceGroup = 224,
    RescanButton = 225,
    CheckLedButton = 226,
    ExitButton = 230,
    PassLocked = 242,
    UpdateFailed = 247,
    UpdateSucceeded = 249,
    NoInternetAccess = 251,
    UpdateCaption = 252,
    UpdateMessage = 253,

    // The settings: the details of text 145, its button, and the problems
    // that the settings reader names (placeholders %1, %2, ... in order).
    OpenSettingsButton = 300,
    SettingsProblemsHeading = 301,
    SettingsWarningsHeading = 302,
    SettingsFilesHeading = 303,
    SettingsReadDeviceRefused = 304, // 145 came from the device, not the settings
    SettingsTakeEffectAtStart = 305,
    SettingsFileAbsent = 306,        // %1 path
    SettingsFileNotCreated = 307,    // %1 path, %2 reason
    SettingsFileNotOpened = 308,     // %1 path
    SettingsCannotBeRead = 309,      // %1 the system's reason
    SettingsDanglingLink = 310,      // %1 the missing target
    SettingsNotRegularFile = 311,
    SettingsForeignSection = 312,
    SettingsNotKeyValue = 313,
    SettingsBlanksAroundKey = 314,   // %1 key
    SettingsUnknownKey = 315,
    SettingsUnknownKeyNear = 316,    // %1 the known key it resembles
    SettingsKeySetTwice = 317,       // %1 key, %2 first line
    SettingsValueNotUtf8 = 318,      // %1 key
    SettingsValueControlCharacter = 319, // %1 key
    SettingsValueEmpty = 320,        // %1 key, %2 and %3 the files to set it in
    SettingsValueQuoted = 321,       // %1 key; a warning
    SettingsValueBlankAtEnd = 322,   // %1 key; a warning

    // The command-line program's own texts for people, from 400 up.
    FirmwareOlder = 400,             // not-applicable: what 136 would wrongly call the latest
    FirmwareVersionUnknown = 401,    // not-applicable with reason version-unknown
};
} // namespace TextId
