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
};
} // namespace TextId
