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
    MacAddressColumn = 402,
    UpdatableColumn = 403,
    ResultColumn = 404,
    WhyColumn = 405,
    Yes = 406,
    No = 407,
    VersionNotKnown = 408,           // in the version column
    ListeningFor = 409,              // %1 seconds
    ListeningForUpTo = 410,          // %1 seconds; named addresses end it early
    NoDeviceHeard = 411,             // %1 seconds
    DeadlinePassed = 412,
    PathBootImage = 413,
    PathDownload = 414,
    ChangedAllTheSame = 415,         // a device that did not end well was changed
    LedMayBeBlinking = 416,
    VerificationColumn = 417,
    UpdatedWaitsForRestart = 418,    // %1 when the update ended (UTC)
    OtherModuleThanOnRecord = 419,   // %1 the MAC address on record
    // Results and reasons as a person reads them; in English the JSON's words.
    ResultOk = 420,
    ResultUpdated = 421,
    ResultWouldUpdate = 422,
    ResultUpToDate = 423,
    ResultNotApplicable = 424,
    ResultRefused = 425,
    ResultFailed = 426,
    ResultNotDone = 427,
    ResultNotFound = 428,
    ResultRestartPending = 429,
    ReasonVersionUnknown = 430,
    ReasonNotFound = 431,
    ReasonNoAnswer = 432,
    ReasonNoMac = 433,
    ReasonAdHoc = 434,
    ReasonNoInternet = 435,
    ReasonSettings = 436,
    ReasonPasswordRequired = 437,
    ReasonWrongPassword = 438,
    ReasonUpdateFailed = 439,
    ReasonInterrupted = 440,
    ReasonDeadline = 441,
    ReasonListenFailed = 442,
    ReasonRolloutHalted = 443,
    // What the announcements said after an update.
    VerificationConfirmed = 444,
    VerificationRestartPending = 445,
    VerificationNotTaken = 446,
    VerificationSilent = 447,
    VerificationNotChecked = 448,
    // Progress of an update.
    StageInternetCheck = 451,
    StageImagesListed = 452,
    StageDownloading = 453,          // %1 the attempt, of 3
    StageInstalled = 454,
    ProgressTotals = 455,            // %1 ended, of %2 devices; %3 under way; %4 waiting
    RolloutHaltedCanary = 456,       // %1 the canary that did not pass, %2 why
    RolloutHaltedFailures = 457,     // %1 the failures allowed
    StageWatching = 458,
    StageVerified = 459,             // %1 the verification
    // What a signal does, with the program's name as %1.
    StoppingOnInterrupt = 460,
    StoppingOnTerminate = 461,
    EndedByInterrupt = 462,
    EndedByTerminate = 463,
    StageVerifiedVersion = 464,      // %1 the verification, %2 the version announced
    ResultHeld = 465,
    ReasonNotTakenBefore = 466,
    UpdateDidNotTakeHeld = 467,      // %1 when the update ended (UTC)
    CanaryNotWatched = 468,          // why a canary did not pass: its watch could not run
    VerifiedLater = 469,             // %1 the verification that a later sighting decided
    CanaryResult = 470,              // why a canary did not pass: %1 its result
    ReasonNotRecorded = 471,
    RolloutHaltedLedger = 472,       // the ledger stayed locked
    RolloutHaltedCanaryAlone = 473,  // %1 the canary that did not pass, %2 why; no other device was left
    // The ledger's tables (history, devices, forget).
    StartedColumn = 480,
    OperationColumn = 481,
    BeforeColumn = 482,
    AfterColumn = 483,
    FirstSeenColumn = 484,
    LastSeenColumn = 485,
    RestartPendingSinceColumn = 486,
    Forgotten = 487,                 // %1 MAC address
    NotOnRecord = 488,               // %1 MAC address
    OperationRunning = 489,
    OperationInterrupted = 490,
    OperationUpdate = 491,
    OperationDryRun = 492,
    OperationLedCheck = 493,
    HeldSinceColumn = 494,
    // Whether an interrupted operation had begun to change its module.
    ModuleChanged = 495,
    ModuleNotChanged = 496,
};
} // namespace TextId
